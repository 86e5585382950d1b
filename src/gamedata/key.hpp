// The KEY index ("KEY V1  ", CHITIN.KEY): every archived resource of a game
// with the locator of its data inside the BIFF archives.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Case_ins {
class Atomic_out;
}

namespace Key {

struct biff_entry {
  uint32_t length = 0;   // the archive's size as stored
  std::string filename;  // as stored (game separators), upper-cased
  uint16_t locations = 0;  // location flags, written back unchanged
  bool operator==(const biff_entry&) const = default;
};

struct resource_entry {
  std::string name;       // at most 8 bytes, upper-cased
  uint16_t type = 0;      // resource type code (Formats::Type)
  int file_index = 0;     // locator bits 0-13
  int tileset_index = 0;  // locator bits 14-19; for TIS counts from 1
  int bif_index = 0;      // locator bits 20-31: position in biffs
  bool operator==(const resource_entry&) const = default;
};

// Lookup table from (name, type code) to the position of the entry in
// `resources`; when several entries share name and type, the later one is
// found. Index names fit 8 bytes, so they are keyed as one 64-bit integer in
// a flat open-addressing table; a name that does not fit (only an index built
// in memory can hold one) is kept aside and compared as text.
class resfind_table {
 public:
  // The table of these entries (by name and type; later ones win).
  void assign(const std::vector<resource_entry>& entries);
  // The position, or -1 when (name, type) is not there.
  int64_t find(std::string_view name, uint16_t type) const;

 private:
  struct slot {
    uint64_t name = 0;
    uint32_t position = 0;
    uint16_t type = 0;
    bool used = false;
  };
  struct long_name {
    std::string name;
    uint16_t type;
    uint32_t position;
  };
  size_t home(uint64_t name, uint16_t type) const;
  // The slot holding (name, type), or the empty one where it would go.
  slot& probe(uint64_t name, uint16_t type);
  const slot& probe(uint64_t name, uint16_t type) const;
  std::vector<slot> slots_;  // a power of two long
  std::vector<long_name> long_names_;
};

struct key {
  std::vector<biff_entry> biffs;
  std::vector<resource_entry> resources;
  resfind_table resfind;
};

using printer = std::function<void(const std::string&)>;

// An empty index: no archives, no resources.
key null_key();

// Resource type codes and extensions.
void assoc(const std::string& ext, uint16_t code);
std::string ext_of_key(uint16_t code);                     // "0x%X" for unknown codes
uint16_t key_of_ext(bool verbose, const std::string& ext);  // Not_found when unknown

// Parses the bytes of an index file; `filename` names it in messages and
// errors.
key load_key(const std::string& filename, std::string_view data);
// The bytes of the index in the standard layout. Fails when a locator field
// does not fit its bits or a name does not fit its length field.
std::string marshal_key(const key& k);
// Writes the index to an open whole-file output and commits it (the caller
// chooses how it is opened, e.g. with a backup for uninstalling).
void save_key(const key& k, Case_ins::Atomic_out& out);
// The same into a new output at `path`.
void save_key(const key& k, const std::string& path);

// The entry for (name, ext): exact first, then upper-cased; Not_found when
// neither is there.
const resource_entry& find_resource(const key& k, const std::string& name, const std::string& ext);

struct bif_location {
  std::string path;  // the archive's filename with ':' and '\' turned into '/'
  int file_index = 0;
  int tileset_index = 0;
};
bif_location bif_of_resource(const key& k, const std::string& name, const std::string& ext);
bool bif_exists_in_key(const key& k, const std::string& path);

void list_biff(const key& k, const printer& p);
// `names` are upper-cased archive file names as stored in the index.
void list_biff_contents(const key& k, const printer& p, const std::vector<std::string>& names);
void list_key(const key& k, const printer& p);

std::vector<std::string> nodup(std::vector<std::string> l);
// NAME.EXT of every resource in file order; with `override_too` the entries of
// the folder `override` are added and the result is sorted without repeats.
std::vector<std::string> list_of_key_resources(const key& k, bool override_too);
std::vector<std::string> search_key_resources(const key& k, bool override_too,
                                              const std::function<bool(const std::string&)>& pred);

// A new index without the named archive and its resources.
key remove_biff(const key& k, const std::string& biff_name);
// A new index without the resources named NAME.EXT (every entry of a repeated
// name goes). Each removed resource is recorded as "override/NAME.EXT": by
// `record` when given (with a line end), else as a line of the open OTHER
// record file of the component being installed.
key remove_files(const key& k, const std::vector<std::string>& names,
                 const std::function<void(const std::string&)>& record = {});

// Builds `resfind` of an index from its resources (later entries win).
void build_resfind(key& k);

}  // namespace Key
