#include "gamedata/key.hpp"

#include "core/exn.hpp"

namespace Key {

key null_key() { return {}; }
void assoc(const std::string&, int) {}
std::string ext_of_key(int) { return {}; }
int key_of_ext(bool, const std::string&) { throw Not_found(); }
std::string uppercase(std::string_view s) { return std::string(s); }
key load_key(const std::string&, std::string_view) { throw Failure("Key.load_key: unavailable"); }
std::string marshal_key(const key&) { throw Failure("Key.marshal_key: unavailable"); }
void save_key(const key&, const std::string&) { throw Failure("Key.save_key: unavailable"); }
const resource_entry& find_resource(const key&, const std::string&, const std::string&) { throw Not_found(); }
bif_location bif_of_resource(const key&, const std::string&, const std::string&) { throw Not_found(); }
bool bif_exists_in_key(const key&, const std::string&) { return false; }
void list_biff(const key&, const printer&) {}
void list_biff_contents(const key&, const printer&, const std::vector<std::string>&) {}
void list_key(const key&, const printer&) {}
std::vector<std::string> nodup(std::vector<std::string> l) { return l; }
std::vector<std::string> list_of_key_resources(const key&, bool) { return {}; }
std::vector<std::string> search_key_resources(const key&, bool, const std::function<bool(const std::string&)>&) {
  return {};
}
key remove_biff(const key& k, const std::string&) { return k; }
key remove_files(const key& k, const std::vector<std::string>&, const std::function<void(const std::string&)>&) {
  return k;
}
void build_resfind(key&) {}

}  // namespace Key
