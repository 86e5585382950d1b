// BIFF archives: the plain "BIFFV1  " form and the block-compressed
// "BIFCV1.0" form. An opened archive keeps its file open and reads resources
// straight from their byte range.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/case_ins.hpp"
#include "core/exn.hpp"
#include "gamedata/key.hpp"

namespace Biff {

// A resource larger than the program loads whole: refused for itself before
// anything is allocated (copy_file still streams it).
class Too_large : public Failure {
 public:
  using Failure::Failure;
};

struct biff_file {
  uint32_t locator = 0;
  uint32_t data_offset = 0;
  uint32_t size = 0;
};

struct biff_tileset {
  uint32_t locator = 0;
  uint32_t data_offset = 0;
  uint32_t tile_count = 0;
  uint32_t tile_size = 0;
  uint16_t type = 0;
};

// Where the compressed blocks of a BIFC archive lie. Filled lazily: only the
// block headers up to the furthest position asked for have been read.
struct block_index {
  struct block {
    uint64_t file_offset;  // of the 8-byte block header
    uint64_t position;     // uncompressed position of the block's first byte
    uint32_t ulen, clen;
  };
  std::vector<block> blocks;
  uint64_t next_offset = 12;  // file offset of the first unread block header
  uint64_t end_position = 0;  // uncompressed end of the blocks read so far
  bool at_end = false;        // every block header has been read
  // The last block inflated whole, kept for neighbouring small reads.
  size_t cached_block = SIZE_MAX;
  std::string cached;
  std::string scratch;  // compressed bytes of the block being inflated
};

struct biff {
  Case_ins::Fd fd;
  std::vector<biff_file> files;
  std::vector<biff_tileset> tilesets;
  std::string filename;
  bool compressed = false;
  uint64_t file_size = 0;
  block_index blocks;  // BIFC only

};

// Opens an archive and reads its tables. On failure prints
// "ERROR: BIFF [path] cannot be loaded: ..." and raises the failure again.
biff load_biff(const std::string& path);
// The table readers behind load_biff; `b` has fd, filename and file_size set.
void load_normal_biff(biff& b);
void load_compressed_biff(biff& b);
// Closes the archive's file (also done when the biff is destroyed).
void close(biff& b);

// `length` bytes of the uncompressed stream of a BIFC archive from `start`.
using consumer = std::function<void(std::string_view)>;
std::string read_compressed_biff(biff& b, uint64_t start, uint64_t length);
void read_compressed_biff_internal(biff& b, uint64_t start, uint64_t length, const consumer& f);
// The same on an open BIFC file that has no biff record (name for messages).
std::string read_compressed_biff(int fd, const std::string& name, uint64_t start, uint64_t length);
void read_compressed_biff_internal(int fd, const std::string& name, uint64_t start, uint64_t length,
                                   const consumer& f);

void check_file(const biff& b, int index, bool quiet);
void check_tile(const biff& b, int index, bool quiet);
std::string extract_file(biff& b, int index, bool quiet);
// A whole TIS file for the tileset at table position `index` (KEY tileset
// index minus one).
std::string extract_tis(biff& b, int index, bool quiet);
void copy_file(biff& b, int index, std::FILE* out, bool tileset);

// Builds the archive `archive_path` from `files` and returns `k` extended by
// it. Missing, empty and unknown-type files are left out.
Key::key save_biff(const Key::key& k, const std::string& archive_path,
                   const std::vector<std::string>& files);

}  // namespace Biff
