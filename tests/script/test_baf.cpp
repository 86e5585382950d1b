/*
 * Compiles short script texts for one game style at a time and checks what comes out: the ids and
 * arguments of the parsed blocks, the text of the error reports, and the source printed back from
 * them. The Baf tests go from text to Bcs structures, and the BafPrint tests go mostly the other
 * way or round in a full circle. A Script_game holds the game of its style and keeps the printed
 * messages, which have to be read after the compile they belong to. Settings in Modder, Util and
 * Dc are global, so the tests that change them put them back or reset them.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/modder.hpp"
#include "core/util.hpp"
#include "script/bcs_print.hpp"
#include "script/dc.hpp"
#include "script/script_files.hpp"
#include "support/file_helpers.hpp"
#include "support/script_game.hpp"

namespace {

using Fixture::Script_game;
using S = Load::script_style;

// A substring test is enough because the reports also hold file names, positions and other
// messages around the part looked for.
bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// Returns a copy, so it can be called on the temporary result of compile. The at() calls throw
// when the parser produced fewer entries than expected, which ends the test instead of reading
// past the end.
Bcs::bcs_trigger only_trigger(const Bcs::bcs_script& s, size_t i = 0) { return s.at(0).triggers.at(i); }
Bcs::bcs_action only_action(const Bcs::bcs_script& s, size_t i = 0) { return s.at(0).responses.at(0).actions.at(i); }

std::string block(const std::string& triggers, const std::string& actions) {
  return "IF\n" + triggers + "\nTHEN\n  RESPONSE #100\n" + actions + "\nEND\n";
}

TEST(Baf, OneBlockInAnyLetterCase) {
  Script_game sg(S::BG2);
  // The second text also has a space between # and the weight, so the two must be accepted as
  // separate pieces.
  for (const char* text : {"IF True() THEN RESPONSE #100 NoAction() END", "if true() then response # 100 noaction() end"}) {
    const Bcs::bcs_script s = sg.compile(text);
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].triggers.size(), 1u);
    EXPECT_EQ(s[0].triggers[0].id, 0x4023);
    ASSERT_EQ(s[0].responses.size(), 1u);
    EXPECT_EQ(s[0].responses[0].weight, 100);
    EXPECT_EQ(only_action(s).id, 0);
  }
}

TEST(Baf, Overrides) {
  Script_game sg(S::BG2);
  // The closing parenthesis of ActionOverride may be left out.
  const Bcs::bcs_action a =
      only_action(sg.compile(block("True()", "ActionOverride(Player1,Attack(NearestEnemyOf(Myself))")));
  // The override does not become an action of its own. The result keeps the id of Attack, 3, with
  // Player1 (21) as the actor in o1, while the target of Attack goes to o2.
  EXPECT_EQ(a.id, 3);
  EXPECT_EQ(a.o1.identifiers[0], 21);
  // Nested object functions are stored from the inside out: Myself is 1, NearestEnemyOf is 12, and
  // the unused places stay 0.
  EXPECT_EQ(a.o2.identifiers, (std::array<int32_t, 5>{1, 12, 0, 0, 0}));

  // One TriggerOverride in the text becomes two triggers in the block: 0x40E0 carrying the object
  // Player2 (22), then the inner trigger. The order matters, since the first gives the object for
  // the one after it. The ! written before the whole is moved to the inner trigger.
  const Bcs::bcs_script s = sg.compile(block("!TriggerOverride(Player2,See(NearestEnemyOf(Myself)))", "NoAction()"));
  ASSERT_EQ(s[0].triggers.size(), 2u);
  EXPECT_EQ(only_trigger(s, 0).id, 0x40E0);
  EXPECT_FALSE(only_trigger(s, 0).negated);
  EXPECT_EQ(only_trigger(s, 0).obj.identifiers[0], 22);
  EXPECT_EQ(only_trigger(s, 1).id, 0x401C);
  EXPECT_TRUE(only_trigger(s, 1).negated);

  for (auto [text, message] : std::initializer_list<std::pair<const char*, const char*>>{
           {"TriggerOverride(Player2,OR(2))", "OR() not allowed inside TriggerOverride() not allowed"},
           {"TriggerOverride(Player2,!See(Myself))", "inner trigger in TriggerOverride() is negated"}}) {
    // Both rows throw the same exception type, so the message is what shows that the intended
    // check stopped the compile.
    EXPECT_THROW(sg.compile(block(text, "NoAction()")), Parsing::Parse_error);
    EXPECT_TRUE(has(sg.printed(), message)) << sg.printed();
  }
}

TEST(Baf, ObjectsPointsAndNumbers) {
  Script_game sg(S::BG2);
  // Each name in the brackets is looked up for its own position: PC gives 2 for ea, the plain 0
  // stays 0 for general, and HUMAN gives 1 for race.
  Bcs::object_param o = only_trigger(sg.compile(block("See([PC.0.HUMAN])", "NoAction()"))).obj;
  EXPECT_EQ(o.ea, 2);
  EXPECT_EQ(o.general, 0);
  EXPECT_EQ(o.race, 1);
  // ANYONE leaves the object equal to one with nothing set, so code that asks for a non-empty
  // object sees none.
  EXPECT_FALSE(Bcs::non_empty_object(only_trigger(sg.compile(block("See([ANYONE])", "NoAction()"))).obj));
  // LastSeenBy(NearestEnemyOf(Myself)): the innermost function first.
  o = only_trigger(sg.compile(block("See(LastSeenBy(NearestEnemyOf(Myself)))", "NoAction()"))).obj;
  EXPECT_EQ(o.identifiers, (std::array<int32_t, 5>{1, 12, 18, 0, 0}));
  o = only_trigger(sg.compile(block("See(NearestEnemyOf([ENEMY]))", "NoAction()"))).obj;
  // A function around a bracket fills both parts of one object: the function goes to identifiers
  // and ENEMY (255) to ea.
  EXPECT_EQ(o.identifiers[0], 12);
  EXPECT_EQ(o.ea, 255);
  EXPECT_EQ(only_action(sg.compile(block("True()", "MoveToPoint([10.20])"))).point, (Bcs::point{10, 20}));
  // The digits after 0x count in base 16, so 0x10 gives 16.
  EXPECT_EQ(only_action(sg.compile(block("True()", "Spell(Myself,0x10)"))).i1, 16);

  struct Row { const char* text; const char* message; };
  // The rows run past fixed limits or use unknown names. An object has five identifier places, so
  // the sixth nested Myself has nowhere to go. Bracket positions count from 0 and this style has
  // seven, so the eighth number, 8, falls on position 7.
  for (const Row& r : std::initializer_list<Row>{
           {"See(Myself(Myself(Myself(Myself(Myself(Myself))))))", "assign to unknown compound position"},
           {"See([PC.0.NOSUCH])", "unknown object RACE specifier [NOSUCH]"},
           {"See([1.2.3.4.5.6.7.8])", "assign 8 to unknown bracket position 7"},
           {"See(Nobody)", "[Nobody] not found in OBJECT.IDS"},
       }) {
    SCOPED_TRACE(r.text);
    EXPECT_THROW(sg.compile(block(r.text, "NoAction()")), Parsing::Parse_error);
    EXPECT_TRUE(has(sg.printed(), r.message)) << sg.printed();
  }
  // 0x1F is the number 1 followed by the symbol F.
  EXPECT_THROW(sg.compile(block("True()", "Spell(Myself,0x1F)")), Parsing::Parse_error);
  EXPECT_TRUE(has(sg.printed(), "Near Text: F\n")) << sg.printed();
}

TEST(Baf, ArgumentMismatchesRecoverOrStop) {
  Script_game sg(S::BG2);
  // Holds three faults at once: an extra argument for See, an unquoted Var where a string belongs,
  // and a missing last argument for SetGlobal. Each is reported, yet compile still returns a
  // script, so a recovered fault must not throw.
  Bcs::bcs_script s = sg.compile(block("See(Myself,Player1)", "SetGlobal(Var,\"GLOBAL\")"), "x.baf");
  // The column range covers the whole call, See(Myself,Player1), which is 19 characters long, and
  // the text shown is the closing parenthesis where the fault was noticed.
  EXPECT_TRUE(has(sg.printed(), "\n[x.baf] PARSE ERROR at line 2 column 1-19\nNear Text: )\n"
                                "\tToo many arguments to [See]. Recovering.\n"))
      << sg.printed();
  EXPECT_TRUE(has(sg.printed(), "Type mismatch in \"Name\" argument of [SetGlobal].\n\tExpecting type \"string\". "
                                "Recovering.\n"));
  EXPECT_TRUE(has(sg.printed(), "Not enough arguments to [SetGlobal]. Recovering."));
  // Of the two objects the first is kept, Myself (1), and the surplus Player1 (21) is dropped.
  EXPECT_EQ(only_trigger(s).obj.identifiers[0], 1);
  // The recovered Var is used as a string and joined behind its scope, so s1 holds GLOBAL followed
  // by Var.
  EXPECT_EQ(only_action(s).s1, "GLOBALVar");
  // An integer where an object goes: recovered, without the last full stop.
  s = sg.compile(block("See(3)", "NoAction()"));
  EXPECT_TRUE(has(sg.printed(), "Expecting type \"object\". Recovering\n")) << sg.printed();
  // The integer is taken over as the first identifier of the object, so 3 is not lost.
  EXPECT_EQ(only_trigger(s).obj.identifiers[0], 3);
  // An unknown symbol in an integer argument is also only reported; an exception here would fail
  // the test.
  s = sg.compile(block("Alignment(Myself,NOSUCH)", "NoAction()"));
  EXPECT_TRUE(has(sg.printed(), "[Alignment] argument [NOSUCH] not found in [Align.IDS]")) << sg.printed();

  struct Row { const char* baf; const char* report; };
  // These faults end the compile. Columns count from 1 and include the indent: four spaces and the
  // 19 characters of MoveToPoint(Myself) give 1-23. A point needs exactly two numbers, so
  // [10.20.30] is refused as a type mismatch.
  for (const Row& r : std::initializer_list<Row>{
           {"IF\n  True()\nTHEN\n  RESPONSE #100\n    MoveToPoint(Myself)\nEND\n",
            "[y.baf] PARSE ERROR at line 5 column 1-23\nNear Text: )\n\tType mismatch in \"Point\" argument of "
            "[MoveToPoint].\n\tExpecting type \"point\".\n"},
           {"IF\n  True()\nTHEN\n  RESPONSE #100\n    MoveToPoint([10.20.30])\nEND\n",
            "Expecting type \"point\".\n"},
           {"IF\n  True()\nTHEN\n  RESPONSE #100\n    Fly()\nEND\n",
            "[y.baf] PARSE ERROR at line 5 column 1-9\nNear Text: )\n\t[Fly] not found in ACTION.IDS\n"},
           {"IF\n  Flying()\nTHEN\nEND\n", "[Flying] not found in TRIGGER.IDS"},
           {"IF\n  See(Myself)\nTHEN\n  RESPONSE #100\n    Attack(Myself) $\nEND\n",
            "[y.baf] LEXER ERROR at line 5 column 1-20\nNear Text: $\n\tinvalid character [$]\n"},
           {"IF True() THEN RESPONSE #100 NoAction() /* open", "unterminated comment"},
           {"IF See(\"\"\"\"\"x) THEN END", "unterminated ~~~~~ string"},
       }) {
    SCOPED_TRACE(r.baf);
    EXPECT_THROW(sg.compile(r.baf, "y.baf"), Parsing::Parse_error);
    EXPECT_TRUE(has(sg.printed(), r.report)) << sg.printed();
    // Lexer and parser errors end in the same exception and the same closing line with the file
    // name, so a caller can treat them alike.
    EXPECT_TRUE(has(sg.printed(), "ERROR: parsing [y.baf]: Parsing.Parse_error\n")) << sg.printed();
  }
}

TEST(Baf, AreaVariables) {
  Script_game sg(S::BG2);
  EXPECT_EQ(only_trigger(sg.compile(block("Global(\"Var\",\"LOCALS\",1)", "NoAction()"))).s1, "LOCALSVar");
  // Both states are global. They are copied before the setting is changed and put back before the
  // checks, so that later tests do not see the AREA_VARIABLES setting or any warning marks left by
  // it.
  Util::State saved_util = Util::state;
  Modder::State saved = Modder::state;
  Modder::set_modder({{"AREA_VARIABLES", "WARN", 10}});
  Fixture::Temp_dir dir;
  // The file is Foo.ARE while the script says FOO, so the search for an area must ignore letter
  // case.
  Fixture::write_file(dir / "Foo.ARE", "area");
  sg.game().override_paths = {dir.path()};
  // Three second parts, of which only BAR may be reported: FOO has an area file in the override
  // folder, and AR12345 is accepted by its form although no such file was written.
  sg.compile(block("Global(\"Var\",\"AR12345\",1)\nGlobal(\"Var\",\"FOO\",1)\nGlobal(\"Var\",\"BAR\",1)", "NoAction()"));
  const std::string out = sg.printed();
  // The name has 38 letters, above the limit of 32, and the scope is valid, so only the length can
  // cause the message.
  sg.compile(block(R"(Global("ThisNameIsMuchLongerThanThirtyTwoBytes","GLOBAL",1))", "NoAction()"));
  const std::string long_name = sg.printed();
  Modder::state = saved;
  Util::state = saved_util;
  EXPECT_TRUE(has(out, "This expression has a typo in the second part: Global(\"Var\",\"BAR\")\n")) << out;
  EXPECT_FALSE(has(out, "AR12345")) << out;
  EXPECT_FALSE(has(out, "FOO")) << out;
  EXPECT_TRUE(has(long_name, "This expression is too long in the first part")) << long_name;
}

TEST(Baf, TextReferences) {
  Script_game sg(S::BG2);
  const std::string baf = block("True()", "DisplayStringHead(Myself,~Hello~)");
  // With no game set in Dc::state, neither a literal nor a translation number can be turned into
  // an index, and the compile stops.
  EXPECT_THROW(sg.compile(baf), Parsing::Parse_error);
  EXPECT_TRUE(has(sg.printed(), "unable to resolve TLK string ~Hello~")) << sg.printed();
  EXPECT_THROW(sg.compile(block("True()", "DisplayStringHead(Myself,@7)")), Parsing::Parse_error);
  EXPECT_TRUE(has(sg.printed(), "unable to resolve translation string @7")) << sg.printed();

  Dc::reset();
  // New strings are numbered from here. The value has to lie behind the indices already in the
  // table, or a new string would share its number with an old one.
  Dc::state.next_index = 3;
  Dc::state.game_while_loading = &sg.game();
  Dc::add_trans_strings({{7, Dc::local_string("brand new")}});
  // Hello is already in the table at 1, so no new string is queued.
  EXPECT_EQ(only_action(sg.compile(baf)).i1, 1);
  // Translation 7 leads to a text the table lacks, so it is queued as 3. The same text written out
  // on the next line must find that entry and give 3 again.
  EXPECT_EQ(only_action(sg.compile(block("True()", "DisplayStringHead(Myself,@7)"))).i1, 3);
  EXPECT_EQ(only_action(sg.compile(block("True()", "DisplayStringHead(Myself,~brand new~)"))).i1, 3);
  // The form is male text, male sound, female text. It differs from what is queued, so it gets the
  // next index, 4, and stands second in pending with an empty female sound.
  EXPECT_EQ(only_action(sg.compile(block("True()", "DisplayStringHead(Myself,~m~ [SND] ~f~)"))).i1, 4);
  EXPECT_EQ(Dc::state.pending.at(1), (Dc::lse{"m", "SND", "f", ""}));
  Dc::state.game_while_loading = nullptr;
  Dc::state.suspend_resolution = true;
  // With resolution suspended the numbers are no longer table indices: Hello gives 0 although it
  // stands at 1 in the table, and @7 gives 1 instead of 3.
  EXPECT_EQ(only_action(sg.compile(baf)).i1, 0);
  EXPECT_EQ(only_action(sg.compile(block("True()", "DisplayStringHead(Myself,@7)"))).i1, 1);
  Dc::reset();
  // The flag is cleared by hand after the reset, so that later tests resolve strings in the normal
  // way.
  Dc::state.suspend_resolution = false;
}

// ---- Printing and round trips ------------------------------------------------------

TEST(BafPrint, ObjectsAndArguments) {
  Script_game bg(S::BG2), pst(S::PST), iwd1(S::IWD1);
  Bcs::object_param o;
  EXPECT_EQ(Bcs::print_obj(bg.game(), o), "[ANYONE]");
  // The rectangle belongs only to some styles: BG2 ignores it when printing, while PST and IWD1
  // append it as a second bracket.
  o.rect = {1, 2, 3, 4};
  EXPECT_EQ(Bcs::print_obj(bg.game(), o), "[ANYONE]");
  EXPECT_EQ(Bcs::print_obj(pst.game(), o), "[ANYONE][1.2.3.4]");
  o.identifiers = {1, 0, 0, 0, 0};
  EXPECT_EQ(Bcs::print_obj(iwd1.game(), o), "Myself[1.2.3.4]");
  o = {};
  o.identifiers = {12, 0, 0, 0, 0};
  o.ea = 255;
  EXPECT_EQ(Bcs::print_obj(bg.game(), o), "NearestEnemyOf([ENEMY])");
  o = {};
  o.ea = 2, o.race = 1;
  // Zeros after the last set field are left out, but a zero between set fields must stay, or HUMAN
  // would move into the position of general.
  EXPECT_EQ(Bcs::print_obj(bg.game(), o), "[PC.0.HUMAN]");
  o = {};
  o.identifiers = {12, 0, 0, 0, 0};
  o.name = "Bob";
  EXPECT_EQ(Bcs::print_obj(bg.game(), o), "NearestEnemyOf(\"Bob\")");
  // A name and bracket fields cannot both be printed. Once ea is set the bracket is used and Bob
  // no longer appears.
  o.ea = 2;
  EXPECT_EQ(Bcs::print_obj(bg.game(), o), "NearestEnemyOf([PC])");
  o = {};
  o.specific = 7, o.general = 99;
  // The symbol for 7 contains a dot, which also separates the fields, so it is put in long quotes.
  // The 99 is printed as a plain number.
  EXPECT_EQ(Bcs::print_obj(bg.game(), o), "[0.99.0.0.\"\"\"\"\"MAGIC.USER\"\"\"\"\"]");
}

TEST(BafPrint, TriggerListsAndFailures) {
  Script_game sg(S::BG2);
  const Bcs::bcs_script s = sg.compile(block(
      "OR(2)\nSee(Player1)\nSee(Player2)\nTrue()\nDead(\"bob\")\nIsDead(Myself)\n"
      "!TriggerOverride(Player2,See(NearestEnemyOf(Myself)))",
      "Attack(Myself)\nActionOverride(Player1,MoveToPoint([5.7]))"));
  // OR(2) indents exactly the two triggers after it, and True() returns to the normal depth. The
  // stored pair for TriggerOverride is joined again into one line, with the inner negation moved
  // to the front.
  EXPECT_EQ(sg.print(s),
            "IF\n  OR(2)\n    See(Player1)\n    See(Player2)\n  True()\n  Dead(\"bob\")\n  IsDead(Myself)\n"
            "  !TriggerOverride(Player2,See(NearestEnemyOf(Myself)))\nTHEN\n  RESPONSE #100\n    Attack(Myself)\n"
            "    ActionOverride(Player1,MoveToPoint([5.7]))\nEND\n\n");
  std::string raw;
  // The last argument turns the joining off, so the pair appears as the two triggers that are
  // really stored, and the ! stands at the inner one.
  Bcs::print_script_text(sg.game(), raw, {}, s[0].triggers, true);
  EXPECT_TRUE(has(raw, "  NextTriggerObject(Player2)\n  !See(NearestEnemyOf(Myself))\n")) << raw;

  Bcs::bcs_trigger nto;
  nto.id = 0x40E0;
  std::string out;
  // A 0x40E0 trigger at the end of the list has no trigger to apply to, so it cannot be printed as
  // an override.
  EXPECT_THROW(Bcs::print_script_text(sg.game(), out, {}, std::vector<Bcs::bcs_trigger>{nto}, false), Failure);
  Bcs::bcs_trigger unknown;
  unknown.id = 0x7777;
  unknown.negated = true;
  testing::internal::CaptureStdout();
  out.clear();
  EXPECT_THROW(Bcs::print_script_text(sg.game(), out, {}, std::vector<Bcs::bcs_trigger>{unknown}, false), Not_found);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cannot resolve trigger 0x7777\n");
  // The text is appended as printing goes on, so after a failure it still holds the part already
  // written, here the indent and the negation.
  EXPECT_EQ(out, "  !");
  // Comments off: nothing but the script.
  EXPECT_FALSE(has(sg.print(sg.compile(block("Dead(\"bob\")", "DisplayStringHead(Myself,1)"))), "//"));
  // With comments on, the text of string 1 is added behind the action.
  EXPECT_TRUE(has(sg.print(sg.compile(block("Dead(\"bob\")", "DisplayStringHead(Myself,1)")), true),
                  "DisplayStringHead(Myself,1)  // ~Hello~\n"));
}

struct Style_case {
  // The two bracket members have defaults, so a row of three values uses the common order and only
  // the PST row has to give its own.
  S style;
  std::string extra_triggers, extra_actions;
  // [PC.0.HUMAN.MAGE] and [PC.0.0.0.MAGIC.USER] in the style's bracket order.
  std::string race_class = "[PC.0.HUMAN.MAGE]", specific = "[PC.0.0.0.\"\"\"\"\"MAGIC.USER\"\"\"\"\"]";
};

// Every form of the common source, and the style's own joined and bracket forms.
std::string round_trip_source(const Style_case& c) {
  // The text is also compared with the printer's output character by character, so indents, quotes
  // and blank lines must be exactly those the printer writes. Each extra part must end with a line
  // break, or the next line would be joined to it.
  return "IF\n"
         "  See(NearestEnemyOf(Myself))\n"
         "  OR(2)\n"
         "    See(Player1)\n"
         "    !See(" + c.race_class + ")\n"
         "  !TriggerOverride(Player2,See(LastSeenBy(NearestEnemyOf(Myself))))\n"
         "  TriggerOverride(\"Bob\",Global(\"Var\",\"LOCALS\",1))\n"
         "  Alignment(Myself,LAWFUL_GOOD)\n"
         "  Dead(\"Bob\")\n"
         "  IsDead(Player1)\n"
         "  AttackedBy([ENEMY],3)\n" +
         c.extra_triggers +
         "THEN\n"
         "  RESPONSE #80\n"
         "    ActionOverride(Player1,Attack(LastAttackerOf(LastSeenBy(NearestEnemyOf(Protagonist)))))\n"
         "    SetGlobal(\"Var\",\"GLOBAL\",2)\n"
         "    IncrementGlobal(\"Other\",\"MYAREA\",-1)\n"
         "    MoveToPoint([10.20])\n"
         "    CreateCreature(\"ogre\",[100.200],3)\n"
         "    DisplayStringHead(\"Bob\",1)\n"
         "    Attack(" + c.specific + ")\n" +
         c.extra_actions +
         "  RESPONSE #20\n"
         "    NoAction()\n"
         "END\n\n"
         "IF\n"
         "  True()\n"
         "THEN\n"
         "  RESPONSE #100\n"
         "    Spell(Myself,1234)\n"
         "END\n\n";
}

TEST(BafPrint, RoundTripsInEveryStyle) {
  for (const Style_case& c : std::initializer_list<Style_case>{
           {S::BG1, "", ""},
           {S::BG2, "", ""},
           {S::IWD1, "  GlobalsEqual(\"A\",\"GLOBAL\",\"B\",\"LOCALS\")\n  See(Myself[1.2.3.4])\n",
            "    SetGlobalsPair(\"A\",\"GLOBAL\",\"B\",\"MYAREA\")\n"},
           {S::IWD2, "  GlobalsEqual(\"A\",\"GLOBAL\",\"B\",\"LOCALS\")\n"
                     "  See([PC.0.HUMAN.0.0.0.LAWFUL_GOOD.DROW.AV_FIGHTER.CLASSMASK_BARD][0.0.5.5])\n",
            "    SetGlobalsPair(\"A\",\"GLOBAL\",\"B\",\"MYAREA\")\n    SetTokenGlobal(\"TOK\",\"Name\",\"GLOBAL\")\n"},
           {S::PST, "  GlobalsMatch(\"A\",\"GLOBAL\",\"B\",\"LOCALS\")\n  NearPoint(Myself,[5.7],3)\n"
                    "  See([PC.DUSTMEN.TEAM_A.HUMANOID])\n",
            "    CopyGlobals(\"A\",\"GLOBAL\",\"B\",\"MYAREA\")\n", "[PC.0.0.0.HUMAN.MAGE]",
            "[PC.0.0.0.0.0.\"\"\"\"\"MAGIC.USER\"\"\"\"\"]"},
       }) {
    SCOPED_TRACE(static_cast<int>(c.style));
    Script_game sg(c.style);
    const std::string source = round_trip_source(c);
    Bcs::bcs_script compiled;
    ASSERT_NO_THROW(compiled = sg.compile(source)) << sg.printed();
    // The path is source, structures, bytes, structures, text and bytes again. Comparing the two
    // byte strings shows that printing lost nothing the file format stores.
    const std::string bcs = sg.save(compiled);
    const std::string printed = sg.print(sg.read(bcs));
    EXPECT_EQ(sg.save(sg.compile(printed, "printed.baf")), bcs) << printed;
    // Three strings joined into two do not split again, but compile the same.
    if (c.style != S::IWD2) {
      EXPECT_EQ(printed, source);
    }
  }
}

TEST(BafPrint, InterjectionChecks) {
  Script_game sg(S::BG2);
  Parsewrappers::install_script_hooks();
  // The result lists the actions that stand outside an ActionOverride, one per line. The
  // overridden Attack is left out.
  EXPECT_EQ(Bcs::invalid_for_ict("Attack(Myself) ActionOverride(\"Bob\",Attack(Myself)) NoAction()", "ICT1"),
            "Attack(Myself)\nNoAction()");
  // A list with a SetGlobal and no ActionOverride gives an empty result, although Attack(Myself)
  // was listed above. A list with neither of them throws.
  EXPECT_EQ(Bcs::invalid_for_ict("Attack(Myself) SetGlobal(\"a\",\"LOCALS\",1)", "ICT2"), "");
  EXPECT_THROW(Bcs::invalid_for_ict("NoAction()", "ICT3"), Failure);
}

}  // namespace
