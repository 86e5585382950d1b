// The installer's copying and talk-table actions at scale, each next to a
// plain loop doing the same file work (read, back up the old target, write
// by temporary file and rename) or the same string edits:
//  - COPY of n files from a folder, one REPLACE_TEXTUALLY each;
//  - COPY_EXISTING_REGEXP picking n resources out of a 50,000-resource KEY;
//  - ALTER_TLK with one REPLACE_TEXTUALLY over 100,000 strings.
// Two sizes of the copies show that the cost per file stays flat.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "paired.hpp"
#include "core/files.hpp"
#include "core/util.hpp"
#include "gamedata/formats.hpp"
#include "gamedata/key.hpp"
#include "support/action_env.hpp"
#include "support/file_helpers.hpp"

namespace {

namespace Type = Formats::Type;

void quiet() {
  Util::state.log_channel.reset(std::fopen("/dev/null", "w"));
  Util::state.quiet = true;
}

std::string body(int i) { return "item " + std::to_string(i) + " " + std::string(600 + i % 400, 'x') + "\n"; }

// The yardstick's file work: read src whole, replace the first "x" by "y",
// copy the old dst into the backup folder, write dst by temporary and rename.
void plain_copy(const std::string& src, const std::string& dst, const std::string& backup) {
  std::string buf;
  {
    int fd = ::open(src.c_str(), O_RDONLY);
    struct stat st;
    ::fstat(fd, &st);
    buf.resize(size_t(st.st_size));
    if (::read(fd, buf.data(), buf.size()) < 0) std::abort();
    ::close(fd);
  }
  if (size_t at = buf.find('x'); at != std::string::npos) buf[at] = 'y';
  auto write = [](const std::string& name, const std::string& bytes) {
    const std::string tmp = name + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (::write(fd, bytes.data(), bytes.size()) < 0) std::abort();
    ::close(fd);
    ::rename(tmp.c_str(), name.c_str());
  };
  if (int fd = ::open(dst.c_str(), O_RDONLY); fd >= 0) {
    struct stat st;
    ::fstat(fd, &st);
    std::string old(size_t(st.st_size), '\0');
    if (::read(fd, old.data(), old.size()) < 0) std::abort();
    ::close(fd);
    write(backup, old);
  }
  write(dst, buf);
}

void BM_copy_folder(benchmark::State& state) {
  const int n = int(state.range(0));
  Fixture::Action_env e;
  quiet();
  for (int i = 0; i < n; ++i) Fixture::write_file("mymod/files/f" + std::to_string(i) + ".itm", body(i));
  ::mkdir("plain", 0777);
  ::mkdir("plain_backup", 0777);
  int round = 1;
  bench::paired(
      state,
      [&] {
        Util::set_backup_dir("backup", round++);
        e.run("COPY ~mymod/files~ ~override~ REPLACE_TEXTUALLY ~x~ ~y~");
      },
      [&] {
        for (int i = 0; i < n; ++i) {
          const std::string f = "f" + std::to_string(i) + ".itm";
          plain_copy("mymod/files/" + f, "plain/" + f, "plain_backup/" + f);
        }
      });
  state.counters["files"] = n;
}
BENCHMARK(BM_copy_folder)->Arg(1250)->Arg(5000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_copy_existing_regexp(benchmark::State& state) {
  const int n = int(state.range(0));
  constexpr int total = 50000;
  Fixture::Game_spec spec = Fixture::default_game();
  // Four archives: a file index has 14 bits.
  for (int a = 1; a < 4; ++a) {
    Fixture::Game_archive more;
    more.key_path = "data\\more" + std::to_string(a) + ".bif";
    more.disk_path = "Data/more" + std::to_string(a) + ".bif";
    spec.archives.push_back(more);
  }
  for (int i = 0; i < total; ++i) {
    // Every tenth resource of the first n * 10 is an item the pattern picks.
    const bool picked = i % 10 == 0 && i / 10 < n;
    spec.archives[size_t(i % 4)].files.push_back(
        {(picked ? "BK" : "RS") + std::to_string(i), picked ? Type::itm : Type::spl, body(i), 0});
  }
  Fixture::Action_env e(spec);
  quiet();
  // The yardstick reads the same bytes from plain files.
  ::mkdir("plain_src", 0777);
  ::mkdir("plain", 0777);
  ::mkdir("plain_backup", 0777);
  for (int i = 0; i < n; ++i) Fixture::write_file("plain_src/r" + std::to_string(i), body(i * 10));
  int round = 1;
  bench::paired(
      state,
      [&] {
        Util::set_backup_dir("backup", round++);
        e.run("COPY_EXISTING_REGEXP ~bk.*\\.itm~ ~override~ REPLACE_TEXTUALLY ~x~ ~y~");
      },
      [&] {
        for (int i = 0; i < n; ++i) {
          const std::string f = "r" + std::to_string(i);
          plain_copy("plain_src/" + f, "plain/" + f, "plain_backup/" + f);
        }
      });
  state.counters["files"] = n;
}
BENCHMARK(BM_copy_existing_regexp)->Arg(1250)->Arg(5000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_alter_tlk(benchmark::State& state) {
  const int n = int(state.range(0));
  Fixture::Game_spec spec = Fixture::default_game();
  std::vector<std::string> texts;
  for (int i = 0; i < n; ++i) texts.push_back("String number " + std::to_string(i) + " with an x in it");
  spec.dialog = Fixture::tlk_of_texts(texts);
  Fixture::Action_env e(spec);
  quiet();
  Tlk::tlk_table copy = e.game().dialog;
  std::deque<Tlk::tlk_entry> undo;
  bench::paired(
      state,
      [&] {
        e.game().str_sets.clear();
        e.run("ALTER_TLK BEGIN REPLACE_TEXTUALLY ~x~ ~y~ END");
      },
      [&] {
        undo.clear();
        for (size_t i = 0; i < copy.size(); ++i) {
          undo.push_front(copy[i]);
          std::string t = copy[i].text;
          for (size_t at = t.find('x'); at != std::string::npos; at = t.find('x', at + 1)) t[at] = 'y';
          copy[i].text = std::move(t);
        }
      });
  state.counters["strings"] = n;
}
BENCHMARK(BM_alter_tlk)->Arg(25000)->Arg(100000)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
