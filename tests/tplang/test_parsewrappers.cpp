#include <gtest/gtest.h>


#include "support/console_capture.hpp"
#include <chrono>
#include <filesystem>

#include "core/files.hpp"
#include "core/modder.hpp"
#include "core/util.hpp"
#include "support/file_helpers.hpp"
#include "support/script_game.hpp"
#include "tplang/parsewrappers.hpp"

namespace {

// Runs f with the current folder set to dir.
template <class F>
void in_folder(const std::string& dir, F f) {
  Fixture::Cwd cwd(dir);
  f();
}

}  // namespace

TEST(Parsewrappers, LoadLog) {
  Fixture::Temp_dir d;
  Fixture::write_file(d / "Lurmo.log",
                      "// Log of Currently Installed Lurmo Mods\n~mymod/Setup-MyMod.tp2~ #0 #1 // First: v1\n"
                      "~Other.TP2~ #2 #10\n");
  in_folder(d.path(), [] {
    Fixture::capture_stdout();
    Parsewrappers::load_log();
    Fixture::captured_stdout();
  });
  ASSERT_EQ(Tp::the_log.size(), 2u);
  EXPECT_EQ(Tp::the_log[0].path, "MYMOD/SETUP-MYMOD.TP2");
  EXPECT_EQ(Tp::the_log[0].component, 1);
  EXPECT_EQ(Tp::the_log[1].language, 2);
  EXPECT_EQ(Tp::the_log[1].status, Tp::log_status::Installed);

  // A garbled log warns and leaves the installed list empty.
  Fixture::write_file(d / "Lurmo.log", "~a.tp2~ #0 garbage\n");
  std::string out;
  in_folder(d.path(), [&] {
    Fixture::capture_stdout();
    Parsewrappers::load_log();
    out = Fixture::captured_stdout();
  });
  EXPECT_TRUE(Tp::the_log.empty());
  EXPECT_NE(out.find("WARNING: parsing log [Lurmo.log]: "), std::string::npos) << out;
}

TEST(Parsewrappers, InstallerFilesByPathOrInlined) {
  Util::add_inlined("inl/x.tpa", "PRINT ~x~ COPY a b");
  EXPECT_EQ(Parsewrappers::handle_tph_filename("inl/x.tpa").size(), 2u);
  Util::add_inlined("inl/x.tpp", "WRITE_BYTE 0 1 SAY 2 ~y~");
  EXPECT_EQ(Parsewrappers::handle_tpp_filename("inl/x.tpp").size(), 2u);
  Util::add_inlined("inl/x.tp2", "BACKUP ~b~ AUTHOR ~a~ BEGIN ~c~");
  Tp::tp_file f = Parsewrappers::handle_tp2_filename("inl/x.tp2");
  EXPECT_EQ(f.tp_filename, "inl/x.tp2");
  EXPECT_EQ(f.module_list.size(), 1u);
  Util::clear_inlined();
}

TEST(Parsewrappers, CompileBafIntoOverride) {
  Parsewrappers::install_hooks();
  Fixture::Script_game sg(Load::script_style::BG2);
  Fixture::Temp_dir d;
  Util::recursive_mkdir(d / "override");
  Fixture::write_file(d / "my.baf", "IF True() THEN RESPONSE #100 NoAction() END\n");
  Fixture::write_file(d / "bad.baf", "IF True( THEN\n");
  std::string out;
  in_folder(d.path(), [&] {
    Parsewrappers::compile_baf_filename(sg.game(), "my.baf");
    Fixture::capture_stdout();
    EXPECT_THROW(Parsewrappers::compile_baf_filename(sg.game(), "bad.baf"), Exn);
    out = Fixture::captured_stdout();
  });
  EXPECT_EQ(Fixture::read_file(d / "override/my.bcs"), sg.save(sg.compile("IF True() THEN RESPONSE #100 NoAction() END\n")));
  EXPECT_NE(out.find("ERROR: error compiling [bad.baf]: "), std::string::npos) << out;
}

// Uninstalls read a script once for each of its components: it is parsed
// once while its file stays the same (the same tree, its cells shared, comes
// back), and again whenever the file changed, however the change looks.
TEST(Parsewrappers, KeptScriptTreesFollowTheirFile) {
  namespace fs = std::filesystem;
  Parsewrappers::install_tp_hooks();
  Fixture::Temp_dir d;
  in_folder(d.path(), [] {
    auto read = [] { return Parsewrappers::cached_tp2_filename("m.tp2"); };
    auto same_tree = [](const Tp::tp_file& a, const Tp::tp_file& b) {
      return a.module_list.size() == b.module_list.size() && &a.module_list[0] == &b.module_list[0];
    };
    // Just written: the bytes decide.
    Fixture::write_file("m.tp2", "BACKUP ~b~ AUTHOR ~a~ BEGIN ~aaa~ BEGIN ~two~\n");
    // Each read says what a parse says.
    const bool saved_output = Util::state.modder_output;
    const Modder::State saved_modder = Modder::state;
    Util::state.modder_output = true;
    Fixture::capture_stdout();
    const Tp::tp_file first = read();
    const bool same = same_tree(first, read());
    EXPECT_EQ(Fixture::captured_stdout(), "[m.tp2] parsed\n[m.tp2] parsed\n");
    Util::state.modder_output = saved_output;
    ASSERT_EQ(first.module_list.size(), 2u);
    EXPECT_EQ(first.tp_filename, "m.tp2");
    EXPECT_TRUE(same);
    // Rewritten in place, same size, within the same clock tick.
    Fixture::write_file("m.tp2", "BACKUP ~b~ AUTHOR ~a~ BEGIN ~bbb~ BEGIN ~two~\n");
    const Tp::tp_file second = read();
    EXPECT_FALSE(same_tree(first, second));
    // Quiet for a while: the stat alone decides, and a rewrite that puts
    // the old time stamp back still shows in the change time.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time("m.tp2", old);
    const Tp::tp_file quiet = read();
    EXPECT_TRUE(same_tree(quiet, read()));
    Fixture::write_file("m.tp2", "BACKUP ~b~ AUTHOR ~a~ BEGIN ~ccc~ BEGIN ~two~\n");
    fs::last_write_time("m.tp2", old);
    EXPECT_FALSE(same_tree(quiet, read()));
    // A parse with effects outside its tree (MODDER) is repeated each time.
    Fixture::write_file("m.tp2", "BACKUP ~b~ AUTHOR ~a~ MODDER BEGIN ~one~\n");
    Fixture::capture_stdout();
    EXPECT_FALSE(same_tree(read(), read()));
    Fixture::captured_stdout();
    Modder::state = saved_modder;
    Util::state.modder_output = saved_output;
    // What the plain reader refuses, this one refuses alike.
    fs::remove("m.tp2");
    EXPECT_THROW(read(), Exn);
    Fixture::write_file("bad.tp2", "BACKUP ~b~ AUTHOR ~a~ BEGIN\n");
    Fixture::capture_stdout();
    EXPECT_THROW(Parsewrappers::cached_tp2_filename("bad.tp2"), Exn);
    Fixture::captured_stdout();
  });
}
