#include "gamedata/biff.hpp"

#include <unistd.h>

#include "core/exn.hpp"

namespace Biff {

biff::biff(biff&& o) noexcept { *this = std::move(o); }
biff& biff::operator=(biff&& o) noexcept {
  if (this != &o) {
    close(*this);
    fd = o.fd;
    o.fd = -1;
    files = std::move(o.files);
    tilesets = std::move(o.tilesets);
    filename = std::move(o.filename);
    compressed = o.compressed;
    file_size = o.file_size;
    blocks = std::move(o.blocks);
  }
  return *this;
}
biff::~biff() { close(*this); }
void close(biff& b) {
  if (b.fd >= 0) ::close(b.fd);
  b.fd = -1;
}

biff load_biff(const std::string&) { throw Failure("Biff.load_biff: unavailable"); }
void load_normal_biff(biff&) { throw Failure("Biff.load_normal_biff: unavailable"); }
void load_compressed_biff(biff&) { throw Failure("Biff.load_compressed_biff: unavailable"); }
std::string read_compressed_biff(biff&, uint64_t, uint64_t) { throw Failure("unavailable"); }
void read_compressed_biff_internal(biff&, uint64_t, uint64_t, const consumer&) { throw Failure("unavailable"); }
std::string read_compressed_biff(int, const std::string&, uint64_t, uint64_t) { throw Failure("unavailable"); }
void read_compressed_biff_internal(int, const std::string&, uint64_t, uint64_t, const consumer&) {
  throw Failure("unavailable");
}
void check_file(const biff&, int, bool) { throw Failure("invalid biff file entry"); }
void check_tile(const biff&, int, bool) { throw Failure("invalid biff tileset entry"); }
std::string extract_file(biff&, int, bool) { throw Failure("unavailable"); }
std::string extract_tis(biff&, int, bool) { throw Failure("unavailable"); }
void copy_file(biff&, int, std::FILE*, bool) { throw Failure("unavailable"); }
Key::key save_biff(const Key::key& k, const std::string&, const std::vector<std::string>&) { return k; }

}  // namespace Biff
