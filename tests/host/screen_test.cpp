// The terminal side through ncurses itself, on a pipe and a file instead of a terminal: what
// byte sequences of real terminal types become, and what the presenter writes.
#include "host/terminal/screen.h"

#include <curses.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/terminal/cp437.h"

namespace hostreal {
namespace {

// A Screen on a pipe (the keyboard) and a file (the display) of a given terminal type.
class Term {
 public:
  explicit Term(const char* term) {
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    int p[2];
    if (pipe(p) != 0) return;
    in_ = fdopen(p[0], "r");
    keyboard_ = p[1];
    out_ = std::tmpfile();
    Screen::Options o;
    o.in = in_;
    o.out = out_;
    o.term = term;
    std::string error;
    ok_ = screen.Start(o, error);
  }
  ~Term() {
    screen.Stop();
    if (in_) fclose(in_);
    if (keyboard_ >= 0) close(keyboard_);
    if (out_) fclose(out_);
  }
  bool ok() const { return ok_; }
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(keyboard_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything written to the display so far.
  std::string Output() {
    std::string s;
    int fd = fileno(out_);
    off_t end = lseek(fd, 0, SEEK_END);
    s.resize(static_cast<size_t>(end));
    if (end > 0 && pread(fd, s.data(), s.size(), 0) != end) s.clear();
    return s;
  }

  Screen screen;

 private:
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  int keyboard_ = -1;
  bool ok_ = false;
};

std::vector<pc::KeyEvent> Keys(Term& t, KeyDecoder& d, const std::string& bytes) {
  t.Type(bytes);
  TermInput in;
  while (t.screen.Read(in)) d.Feed(in, 0);  // all at once, as a terminal sends a key
  d.Tick(KeyDecoder::kNever - 1);
  std::vector<pc::KeyEvent> out;
  while (auto k = d.Pop()) out.push_back(*k);
  return out;
}

TEST(TerminalKeys, SequencesOfRealTerminalTypes) {
  using Keys_ = std::vector<pc::KeyEvent>;
  struct Case {
    const char* bytes;
    Keys_ want;
  } cases[] = {
      {"\033OP", {bios::F(1)}},            {"\033[11~", {bios::F(1)}},
      {"\033OS", {bios::F(4)}},            {"\033[15~", {bios::F(5)}},
      {"\033[21~", {bios::F(10)}},         {"\033[Z", {bios::kShiftTab}},
      {"\033[1;3P", {bios::AltF(1)}},      {"\033[1;3S", {bios::AltF(4)}},
      {"\033[15;3~", {bios::AltF(5)}},     {"\033[18;3~", {bios::AltF(7)}},
      {"\033[1;5Q", {bios::kCtrlF2}},      {"\033[1;5R", {bios::kCtrlF3}},
      {"\033[1;5F", {bios::kCtrlEnd}},     {"\033[1~", {bios::kHome}},
      {"\033[4~", {bios::kEnd}},           {"\033OH", {bios::kHome}},
      {"\033OF", {bios::kEnd}},            {"\033[5~", {bios::kPgUp}},
      {"\033[6~", {bios::kPgDn}},          {"\033[2~", {bios::kIns}},
      {"\033[3~", {bios::kDel}},           {"\033[A", {bios::kUp}},
      {"\033OB", {bios::kDown}},           {"\033[D", {bios::kLeft}},
      {"\033OC", {bios::kRight}},          {"\033x", {*bios::Alt('x')}},
      {"\033" "7", {*bios::Alt('7')}},     {"\033\t", {bios::kShiftTab}},
      {"\r", {bios::kEnter}},              {"\x7f", {bios::kBackspace}},
      {"\x08", {bios::kBackspace}},        {"\t", {bios::kTab}},
      {"\x03", {{0x03, 0x2E}}},            {"a", {{'a', 0}}},
      {"\xc3\xbc", {{0x81, 0}}},           {"\xe2\x95\x94", {{0xC9, 0}}},
      {"\xe2\x82\xac", {}},                {"\033[1;2A", {}},  // Shift-Up: nothing for a PC
      {"\033", {bios::kEsc}},
  };
  for (const char* term : {"xterm-256color", "tmux-256color", "screen", "xterm"}) {
    Term t(term);
    if (!t.ok()) {
      ADD_FAILURE() << "no terminal description for " << term;
      continue;
    }
    KeyDecoder d(t.screen.BuildKeyTable(), 300000, 15000);
    for (const auto& c : cases) EXPECT_EQ(Keys(t, d, c.bytes), c.want) << term << " " << c.bytes + 1;
  }
}

// The code points of a UTF-8 text.
std::vector<char32_t> Decode(const std::string& s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
    for (int k = 1; k <= n && i + k < s.size(); ++k) cp = cp << 6 | (s[i + k] & 0x3F);
    out.push_back(cp);
    i += 1 + n;
  }
  return out;
}

// The notice on a terminal too small for the screen breaks between words, never inside a number.
TEST(SizeNotice, BreaksBetweenWords) {
  using Lines = std::vector<std::string>;
  const std::string notice =
      "koba needs a terminal of at least 80 x 25 characters; this one has 40 x 10. "
      "Please make it larger.";
  struct Case {
    std::string text;
    size_t width;
    Lines want;
  } cases[] = {
      {notice, 40,
       {"koba needs a terminal of at least 80 x", "25 characters; this one has 40 x 10.",
        "Please make it larger."}},
      {notice, 79,
       {"koba needs a terminal of at least 80 x 25 characters; this one has 40 x 10.",
        "Please make it larger."}},
      {"exactly ten", 11, {"exactly ten"}},
      {"exactly ten", 10, {"exactly", "ten"}},
      {"a word longer than the line: abcdefghij", 6,
       {"a word", "longer", "than", "the", "line:", "abcdef", "ghij"}},
      {"  blanks   between  ", 20, {"blanks between"}},
      {"", 10, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(WrapWords(c.text, c.width), c.want) << c.text << " / " << c.width;
}

TEST(Presenter, EveryByteAsItsGlyphAndNoControlCodeReachesTheTerminal) {
  Term t("xterm-256color");
  ASSERT_TRUE(t.ok());
  pc::Video v;
  v.SetMode(3, 25);
  for (int b = 0; b < 256; ++b) v.Put(b % 80, 2 + b / 80, {static_cast<uint8_t>(b), 0x1F});
  t.screen.Present(v);
  std::vector<char32_t> shown = Decode(t.Output());
  for (char32_t cp : shown) {
    // ncurses' own sequences start with Esc; it also uses CR, LF, BS and SI/SO. Nothing else
    // below 20h, and no C1 control, may appear.
    bool allowed = cp >= 0x20 || cp == 0x1B || cp == '\r' || cp == '\n' || cp == '\b' ||
                   cp == 0x0E || cp == 0x0F;
    EXPECT_TRUE(allowed) << std::hex << uint32_t(cp);
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << std::hex << uint32_t(cp);
  }
  for (int b = 1; b < 255; ++b) {
    char32_t g = Cp437Glyph(static_cast<uint8_t>(b));
    if (g < 0x80) continue;
    EXPECT_NE(std::find(shown.begin(), shown.end(), g), shown.end()) << std::hex << b;
  }
}

TEST(Presenter, OnlyChangesAreWrittenAndBlankingHidesEverything) {
  Term t("xterm-256color");
  ASSERT_TRUE(t.ok());
  pc::Video v;
  v.SetMode(3, 25);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) v.Put(c, r, {static_cast<uint8_t>('A' + (r + c) % 26), 0x17});
  t.screen.Present(v);
  EXPECT_FALSE(t.screen.Differs(v));
  EXPECT_FALSE(v.AnyDirty());
  size_t before = t.Output().size();
  v.Put(40, 12, {0xDB, 0x4E});  // one yellow-on-red full block
  EXPECT_TRUE(t.screen.Differs(v));
  t.screen.Present(v);
  std::string delta = t.Output().substr(before);
  EXPECT_NE(delta.find("\xe2\x96\x88"), std::string::npos);
  EXPECT_LT(delta.size(), 64u) << delta;  // a full screen is over 2000

  // Blanked: the screen is cleared and nothing of the text is written; back on, all of it.
  v.SetRefresh(false);
  before = t.Output().size();
  t.screen.Present(v);
  delta = t.Output().substr(before);
  EXPECT_EQ(delta.find('A'), std::string::npos);
  EXPECT_FALSE(t.screen.Differs(v));
  v.SetRefresh(true);
  before = t.Output().size();
  t.screen.Present(v);
  EXPECT_GT(t.Output().size() - before, 2000u);
}

// A cursor the program hides only for a designed pause (170 ms at a status poll) stays shown on
// the terminal, where it was; one hidden for longer than 250 ms is hidden there too, and the
// cursor shown again is shown at once.
TEST(Presenter, ACursorHiddenOnlyForAPauseStaysShown) {
  Term t("xterm-256color");
  ASSERT_TRUE(t.ok());
  const std::string hide = "\x1b[?25l";
  pc::Video v;
  v.SetMode(3, 25);
  v.SetCursor(5, 20);
  v.SetCursorShape(6, 7);
  uint64_t now = 1'000'000;
  t.screen.Present(v, now);
  size_t before = t.Output().size();

  v.SetCursorShape(0x26, 7);
  v.SetCursor(30, 0);  // the clock is redrawn meanwhile
  v.Put(30, 0, {'7', 0x1F});
  EXPECT_TRUE(t.screen.Differs(v, now));
  t.screen.Present(v, now);
  EXPECT_EQ(t.Output().substr(before).find(hide), std::string::npos) << "hidden at once";
  EXPECT_EQ(t.screen.CursorHideDueUs(), now + Screen::kCursorHideUs);
  now += 170'000;
  EXPECT_FALSE(t.screen.Differs(v, now)) << "nothing to show within the pause";
  v.SetCursor(5, 20);
  v.SetCursorShape(6, 7);
  t.screen.Present(v, now);
  EXPECT_EQ(t.Output().substr(before).find(hide), std::string::npos);
  EXPECT_EQ(t.screen.CursorHideDueUs(), 0u);

  v.SetCursorShape(0x26, 7);
  t.screen.Present(v, now);
  now += Screen::kCursorHideUs;
  EXPECT_TRUE(t.screen.Differs(v, now)) << "hidden long enough";
  t.screen.Present(v, now);
  EXPECT_NE(t.Output().substr(before).find(hide), std::string::npos);
}

TEST(Presenter, StartModeFromTheTerminal) {
  {
    Term colour("xterm-256color");
    ASSERT_TRUE(colour.ok());
    EXPECT_EQ(colour.screen.StartMode(), 3);
    EXPECT_EQ(colour.screen.palette(), Palette::kColour16);
  }
  {
    Term eight("xterm");
    ASSERT_TRUE(eight.ok());
    EXPECT_EQ(eight.screen.palette(), Palette::kColour8);
  }
  {
    Term mono("vt100");
    ASSERT_TRUE(mono.ok());
    EXPECT_EQ(mono.screen.StartMode(), 7);
    EXPECT_EQ(mono.screen.palette(), Palette::kMono);
  }
}


// What a terminal shows after the presenter's output: a small interpreter of the sequences of
// the ANSI terminals below (cursor address and column, erase characters, scrolling region and
// scrolling up, clear; attributes and modes are read and left aside).
class ShownText {
 public:
  explicit ShownText(int rows) : rows_(rows), text_(rows, std::u32string(80, U' ')) {}
  void Feed(const std::string& out) {
    std::vector<char32_t> cps = Decode(out);
    for (size_t i = 0; i < cps.size(); ++i) {
      const char32_t c = cps[i];
      if (c == 0x1B && i + 1 < cps.size() && cps[i + 1] == '[') {
        size_t j = i + 2;
        std::string params;
        while (j < cps.size() && (cps[j] < 0x40 || cps[j] > 0x7E)) params += static_cast<char>(cps[j++]);
        if (j < cps.size()) Csi(params, static_cast<char>(cps[j]));
        i = j;
      } else if (c == 0x1B) {
        i += 1 + (i + 1 < cps.size() && (cps[i + 1] == '(' || cps[i + 1] == ')'));
      } else if (c == '\n') {
        if (row_ == bottom_) Scroll(1);
        else if (row_ < rows_ - 1) ++row_;
      } else if (c == '\r') {
        col_ = 0;
      } else if (c >= 0x20) {
        if (col_ >= 80) {  // the pending wrap
          col_ = 0;
          if (row_ == bottom_) Scroll(1);
          else if (row_ < rows_ - 1) ++row_;
        }
        text_[row_][col_++] = c;
      }
    }
  }
  std::u32string Row(int r) const { return text_[r]; }

 private:
  std::vector<int> Numbers(const std::string& p) {
    std::vector<int> n;
    std::string cur;
    for (char ch : p + ";") {
      if (ch == ';') {
        n.push_back(cur.empty() ? 0 : std::atoi(cur.c_str()));
        cur.clear();
      } else if (ch >= '0' && ch <= '9') {
        cur += ch;
      }
    }
    return n;
  }
  void Scroll(int n) {
    for (int k = 0; k < n; ++k) {
      text_.erase(text_.begin() + top_);
      text_.insert(text_.begin() + bottom_, std::u32string(80, U' '));
    }
  }
  void Csi(const std::string& p, char f) {
    if (!p.empty() && p[0] == '?') return;  // modes
    std::vector<int> n = Numbers(p);
    auto at = [&](size_t k, int d) { return k < n.size() && n[k] > 0 ? n[k] : d; };
    switch (f) {
      case 'H': row_ = at(0, 1) - 1; col_ = at(1, 1) - 1; break;
      case 'G': col_ = at(0, 1) - 1; break;
      case 'd': row_ = at(0, 1) - 1; break;
      case 'X': for (int k = 0; k < at(0, 1) && col_ + k < 80; ++k) text_[row_][col_ + k] = U' '; break;
      case 'r': top_ = at(0, 1) - 1; bottom_ = at(1, rows_) - 1; row_ = col_ = 0; break;
      case 'S': Scroll(at(0, 1)); break;
      case 'J': for (auto& r : text_) r.assign(80, U' '); break;
      default: break;  // attributes
    }
  }
  int rows_, row_ = 0, col_ = 0, top_ = 0, bottom_;
  std::vector<std::u32string> text_;

 public:
  void Reset() { bottom_ = rows_ - 1; }
};

std::u32string VideoRow(const pc::Video& v, int r) {
  std::u32string s;
  for (int c = 0; c < 80; ++c) {
    char32_t g = Cp437Glyph(v.At(c, r).ch);
    s += g;
  }
  return s;
}

// Text scrolling through a framed window, with the rows around it (a clock above, a status
// line below) changing in the same presentations and a cursor going back to another window:
// what the terminal ends up showing is the screen, for terminals with and without erasing
// in the current colours, with and without scrolling by a count.
TEST(Presenter, ScrolledTextShowsOnTheTerminalAsOnTheScreen) {
  for (const char* term : {"xterm-256color", "screen", "tmux-256color"}) {
    SCOPED_TRACE(term);
    Term t(term);
    ASSERT_TRUE(t.ok());
    pc::Video v;
    v.SetMode(3, 25);
    for (int r = 0; r < 25; ++r) {
      v.Put(0, r, {0xBA, 0x20});
      v.Put(79, r, {0xBA, 0x20});
    }
    t.screen.Present(v, 1);
    ShownText shown(25);
    shown.Reset();
    size_t read = 0;
    auto scroll_window = [&] {  // rows 1-16 up by one, the last one blank
      for (int r = 1; r < 16; ++r)
        for (int c = 1; c < 79; ++c) v.Put(c, r, v.At(c, r + 1));
      for (int c = 1; c < 79; ++c) v.Put(c, 16, {' ', 0x70});
    };
    const std::string words = "CQ DE DL1ABC PSE K TNX FER QSO UR RST 599 NAME HANS QTH MUNICH 73 ";
    int col = 1;
    for (int i = 0; i < 1500; ++i) {
      v.Put(col, 16, {static_cast<uint8_t>(words[i % words.size()]), 0x70});
      if (++col == 79 || i % 97 == 0) {
        col = 1;
        scroll_window();
        if (i % 3 == 0) scroll_window();  // a blank line between
      }
      if (i % 11 == 0) v.Put(30 + i % 5, 0, {static_cast<uint8_t>('0' + i % 10), 0x20});
      if (i % 13 == 0) v.Put(20 + i % 7, 24, {static_cast<uint8_t>('A' + i % 26), 0x4F});
      v.SetCursor(2 + i % 60, 18);
      if (i % 3 == 0 || i % 7 == 0) {
        t.screen.Present(v, 1 + static_cast<uint64_t>(i));
        std::string out = t.Output();
        shown.Feed(out.substr(read));
        read = out.size();
        for (int r = 0; r < 25; ++r) {
          // The bottom right cell is left alone where writing it would scroll the screen.
          std::u32string want = VideoRow(v, r), got = shown.Row(r);
          if (r == 24) want[79] = got[79];
          ASSERT_EQ(got, want) << "row " << r << " after character " << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace hostreal
