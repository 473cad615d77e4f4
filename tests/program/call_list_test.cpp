// The call list KOBA.CAL: what a load lists, and Alt-F5 in whole runs against the stand-in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "host/test/keys.h"
#include "link/receive_stream.h"
#include "operation/call_list.h"
#include "program/screen_fixture.h"
#include "program/session_fixture.h"

namespace {

using screentest::ScreenTest;
using sessiontest::Session;
namespace keys = testhost::keys;

// Tests the call list at two levels. The parameterised test writes a file into the host, runs
// LoadCallList alone and copies out the global list and its present flag. The other test plays
// whole sessions from the keyboard: it brings the program into a state, presses Alt-F5, reads the
// window while it is open and then types into it. A session is a list of steps, each with a
// condition to wait for and an action, and the bytes sent, the messages and the captured screen
// are compared once all steps have run.
struct LoadCase {
  const char* what;
  const char* name;                 // the file's name; nullptr for no file
  std::string bytes;
  bool present;
  std::vector<std::string> listed;  // the entries Alt-F5 lists
};

class LoadCallListTest : public ScreenTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadCallListTest, ListsEveryLineButAFinalEmptyOne) {
  const LoadCase& c = GetParam();
  if (c.name) host.WriteFile(c.name, c.bytes);
  std::vector<std::string> listed;
  bool present = false;
  Run([&] {
    // Cleared first, so that a true flag can only come from this load.
    koba::CallListPresent = false;
    koba::LoadCallList();
    present = koba::CallListPresent;
    // Copied while the program runs, and only up to CallListCount; slots beyond the count are not
    // looked at.
    for (int i = 0; i < koba::CallListCount; ++i) listed.push_back(koba::CallList[i]);
  });
  EXPECT_EQ(present, c.present);
  EXPECT_EQ(listed, c.listed);
}

std::string Lines(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "CALL" + std::to_string(i) + "\r\n";
  return s;
}

// The order of the loader's rules shows in the odd rows. Control characters go before the cut to
// eight: two DELs and "G4RTZ/P1" make ten bytes, and cutting first would leave "G4RTZ/". The test
// for a final empty line comes before that filter: a last line holding just ESC is kept as an
// empty entry, while a truly empty one is dropped. An empty file still counts as present, unlike a
// missing one.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadCallListTest,
    ::testing::Values(
        // The designed count left out the last line of every file: three calls listed two.
        LoadCase{"three lines, the last one listed too", "KOBA.CAL", "DL1ABC\r\nG4RTZ\r\nF6HQP\r\n",
                 true, {"DL1ABC", "G4RTZ", "F6HQP"}},
        LoadCase{"three lines and an empty one, as for the old rule", "KOBA.CAL",
                 "DL1ABC\r\nG4RTZ\r\nF6HQP\r\n\r\n", true, {"DL1ABC", "G4RTZ", "F6HQP"}},
        LoadCase{"no line end after the last call", "KOBA.CAL", "DL1ABC\r\nG4RTZ", true,
                 {"DL1ABC", "G4RTZ"}},
        LoadCase{"twelve lines list the first nine", "KOBA.CAL", Lines(12), true,
                 {"CALL1", "CALL2", "CALL3", "CALL4", "CALL5", "CALL6", "CALL7", "CALL8", "CALL9"}},
        LoadCase{"ten characters are cut to eight", "KOBA.CAL", "DL1ABCDEFG\r\nG4RTZ\r\n", true,
                 {"DL1ABCDE", "G4RTZ"}},
        LoadCase{"LF-only lines, in a lower-case name", "koba.cal", "DL1ABC\nG4RTZ\n", true,
                 {"DL1ABC", "G4RTZ"}},
        LoadCase{"the data ends at Ctrl-Z", "KOBA.CAL", "DL1ABC\r\n\x1AG4RTZ\r\n", true, {"DL1ABC"}},
        LoadCase{"an empty line inside is an entry", "KOBA.CAL", "DL1ABC\r\n\r\nG4RTZ\r\n", true,
                 {"DL1ABC", "", "G4RTZ"}},
        LoadCase{"control characters are left out: no ESC reaches the call command", "KOBA.CAL",
                 "DL1\x1B" "D\r\n\tG4\x19RTZ\r\n\x1B\r\n", true, {"DL1D", "G4RTZ", ""}},
        LoadCase{"DEL is left out like them, before the cut to eight", "KOBA.CAL",
                 "DL1\x7F" "ABC\r\n\x7F\x7FG4RTZ/P1\r\n", true, {"DL1ABC", "G4RTZ/P1"}},
        LoadCase{"an empty file", "KOBA.CAL", "", true, {}},
        LoadCase{"no file", nullptr, "", false, {}}),
    [](const ::testing::TestParamInfo<LoadCase>& info) {
      // GoogleTest accepts no blanks or punctuation in a test name, so only letters and digits are
      // kept. Two descriptions that differ in nothing else would give the same name, which is not
      // allowed.
      std::string name;
      // The cast matters because isalnum is undefined for negative values, which a plain char may
      // have.
      for (const char* p = info.param.what; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
      return name;
    });

// Turns text into key presses, with '\r' standing for the Enter key.
std::vector<pc::KeyEvent> Typed(const std::string& text) {
  std::vector<pc::KeyEvent> out;
  for (char c : text) out.push_back(c == '\r' ? keys::kEnter : keys::Char(c));
  return out;
}

// Alt-F5 with the keys typed into its window, in the states that F5 knows: a call from the
// list keeps the rules of a typed one.
TEST(CallList, AltF5) {
  struct Case {
    const char* what;
    // No value means that no file is written; an empty string is a file without contents, which
    // still opens the window.
    std::optional<std::string> file;
    std::vector<pc::KeyEvent> before;  // keys before Alt-F5 (the state)
    std::vector<pc::KeyEvent> keys;    // into the window
    // Control bytes are written as hex in angle brackets: <1B> is ESC, <0D> is a carriage return.
    std::string sent;
    std::string message;
    bool window;  // the frame and its question drawn
    // The rows inside the frame above the question, blanks at the end cut.
    std::vector<std::string> lists = {};
    char state = 0;  // 'K' or 'C': the link state reached by F5 before Alt-F5
  } cases[] = {
      {"the last line of three", "DL1ABC\r\nG4RTZ\r\nF6HQP\r\n", {}, {keys::Char('3')},
       "<1B>CLR<0D>C F6HQP<0D>", "", true, {"  1   DL1ABC", "  2   G4RTZ", "  3   F6HQP"}},
      {"unlisted digits, 0, an empty entry and other keys are ignored", "DL1ABC\r\n\r\nG4RTZ\r\n", {},
       {keys::Char('4'), keys::Char('0'), keys::Char('2'), keys::Char('x'), keys::F(1), keys::kEsc},
       "", "", true, {"  1   DL1ABC", "  2", "  3   G4RTZ"}},
      {"an empty file: the question alone", "", {}, {keys::kEsc}, "", "", true, {}},
      {"no file", std::nullopt, {}, {}, "", "Call list NOT  FOUND on disk", false},
      {"in RTTY: refused as F5 refuses", "DL1ABC\r\ng4rtz\r\n", {keys::F(4), keys::kEnter}, {}, "",
       "NOT when RTTY !  Use F7", false},
      {"listening: the listen ends, then the call", "DL1ABC\r\nG4RTZ\r\n", {keys::F(6)},
       {keys::Char('2')}, "<1B>dd<0D><1B>CLR<0D>C G4RTZ<0D>", "", true,
       {"  1   DL1ABC", "  2   G4RTZ"}},
      {"in a PACTOR link: refused, nothing sent", "DL1ABC\r\nG4RTZ\r\n", {}, {}, "",
       "NOT while CONNECT , FEC or Unproto !", false, {}, 'K'},
      {"while calling: nothing at all", "DL1ABC\r\nG4RTZ\r\n", {}, {}, "", "", false, {}, 'C'},
      {"in unproto: refused", "DL1ABC\r\nG4RTZ\r\n", {keys::F(7)}, {}, "",
       "NOT while CONNECT , FEC or Unproto !", false},
      {"AMTOR: an entry of six characters is no SelCall", "DL1ABC\r\nGRTZ\r\n", {keys::F(3)},
       {keys::Char('1')}, "", "SelCall has no 4 Characters !", true, {"  1   DL1ABC", "  2   GRTZ"}},
      {"AMTOR: a SelCall of four", "DL1ABC\r\nGRTZ\r\n", {keys::F(3)}, {keys::Char('2')},
       "<1B>CLR<0D><1B>C GRTZ<0D>", "", true, {"  1   DL1ABC", "  2   GRTZ"}},
  };
  // The frame's top edge, columns 30-50 of row 3.
  const std::string top_edge = "\xC9" + std::string(19, '\xCD') + "\xBB";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new session for each row, so that no list, link or message is carried over from the row
    // before.
    Session s;
    if (c.file) s.host.WriteFile("KOBA.CAL", *c.file);
    uint64_t alt_f5 = 0;
    bool frame = false, question = false;
    std::string screen;
    std::vector<std::string> lists;
    // The steps capture the locals above by reference, so these must live until RunAllSteps
    // returns.
    s.steps = {
        {"standby", [&] { return s.Standby(); },
         [&] {
           // A link comes from F5 to a station that answers, a call that runs on from F5 to
           // one that never does.
           std::vector<pc::KeyEvent> before = c.before;
           if (c.state == 'K') before = Typed("DL1ABC\r");
           if (c.state == 'C') before = Typed("XX9XX\r");
           // F5 goes in front because the call typed after it belongs into its prompt.
           if (c.state != 0) before.insert(before.begin(), keys::F(5));
           for (const auto& k : before) s.host.Press(k);
         }},
        {"the state",
         [&] {
           // A link or a call is recognised by LinkState, with a second or more since the previous
           // step on top. The other states have no such mark here and get a flat three seconds.
           if (c.state != 0)
             return koba::LinkState == c.state && s.host.NowMs() > s.step_ms.back() + 1000;
           return s.host.NowMs() > s.step_ms.back() + 3000;
         },
         [&] {
           // The time in alt_f5 is the zero point for what follows: the next step waits from it,
           // and the bytes sent are collected from it, which leaves out the commands that set up
           // the state.
           s.PressCommand(keys::AltF(5), alt_f5);
         }},
        {"open", [&] { return s.host.NowMs() > alt_f5 + 500; },
         [&] {
           // Everything about the window is read before the keys go in, since they close it.
           screen = s.host.ScreenText();
           // 21 columns: two corners and the 19 line characters between them.
           frame = s.host.Text(30, 3, 21) == top_edge;
           question = s.host.Text(32, 15, 15) == "Number or ESC ?";
           // The text area inside the frame: columns 31-49, the entries from row 4.
           for (int row = 4; row <= 14; ++row) {
             std::string text = s.host.Text(31, row, 19);
             // For a blank row find_last_not_of returns npos, and npos + 1 wraps to 0, so the row
             // becomes an empty string.
             lists.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
           }
           while (!lists.empty() && lists.back().empty()) lists.pop_back();
           for (const auto& k : c.keys) s.host.Press(k);
         }},
        {"done", [&] { return s.host.KeysWaiting() == 0 && s.host.NowMs() > s.step_ms.back() + 3000; },
         [] {}},
    };
    // A failure here leaves the whole test, so the remaining rows are not run.
    ASSERT_TRUE(s.RunAllSteps());
    EXPECT_EQ(s.CommandTextFrom(alt_f5), c.sent);
    // An empty message in the row means that none may have appeared; otherwise it must be the only
    // one.
    EXPECT_EQ(s.messages, c.message.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.message});
    EXPECT_EQ(frame, c.window) << screen;
    EXPECT_EQ(question, c.window) << screen;
    // Without a window these rows hold whatever the normal screen shows there, so they are
    // compared only when one is expected.
    if (c.window) {
      EXPECT_EQ(lists, c.lists) << screen;
    }
    EXPECT_EQ(s.host.ScreenText().find("Number or ESC ?"), std::string::npos) << "closed";
  }
}

}  // namespace
