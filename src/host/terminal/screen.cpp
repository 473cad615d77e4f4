#include "host/terminal/screen.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <cwchar>
#include <map>
#include <vector>

#include "host/terminal/cp437.h"

namespace hostreal {
namespace {

// Key codes for the sequences we teach ncurses ourselves, above every code it hands out.
constexpr int kPrivateCodeBase = 0x3000;

// What EmergencyRestore needs, set up before the terminal is taken over.
int g_restore_in_fd = -1, g_restore_out_fd = -1;
struct termios g_restore_modes;
char g_restore_text[256];
size_t g_restore_length = 0;

void AddRestore(const char* cap) {
  const char* s = tigetstr(const_cast<char*>(cap));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return;
  size_t n = std::strlen(s);
  if (g_restore_length + n >= sizeof g_restore_text) return;
  std::memcpy(g_restore_text + g_restore_length, s, n);
  g_restore_length += n;
}

bool LocaleIsUtf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs && (std::strcmp(cs, "UTF-8") == 0 || std::strcmp(cs, "utf8") == 0);
}

const char* StringCap(const char* name) {
  const char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1) || *s == 0) return nullptr;
  return s;
}

std::string Visible(const std::string& seq) {
  std::string out;
  for (unsigned char c : seq) {
    if (c == 0x1B) {
      out += "\\E";
    } else if (c < 0x20) {
      out += '^';
      out += static_cast<char>(c + '@');
    } else if (c == 0x7F) {
      out += "^?";
    } else if (c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> WrapWords(const std::string& text, size_t width) {
  std::vector<std::string> out;
  if (width == 0) return out;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
    while (line.size() > width) {
      out.push_back(line.substr(0, width));
      line.erase(0, width);
    }
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

struct Screen::Impl {
  SCREEN* screen = nullptr;
  FILE* out = nullptr;
  FILE* in = nullptr;
  bool own_terminal = false;
  bool no_color = false;
  int colours = 0;
  // Every sequence known to give a key code, for the key test.
  std::map<int, std::vector<std::string>> sequences;
  std::map<int, std::string> cap_names;
};

Screen::Screen() : impl_(std::make_unique<Impl>()) {}

void Screen::Use() const {
  if (impl_->screen) set_term(impl_->screen);
}

Screen::~Screen() { Stop(); }

bool Screen::Start(const Options& options, std::string& error) {
  if (active_) return true;
  Impl& m = *impl_;
  m.own_terminal = options.out == nullptr;
  m.out = options.out ? options.out : stdout;
  m.in = options.in ? options.in : stdin;
  m.no_color = options.no_color;
  every_cell_ = options.every_cell;
  if (m.own_terminal && (!isatty(fileno(m.in)) || !isatty(fileno(m.out)))) {
    error = "standard input and output must be a terminal";
    return false;
  }

  // The glyphs need a UTF-8 locale: the environment's, or C.UTF-8. Numbers are written and
  // read the same in every locale (KOBA.INI goes from one machine to another): LC_NUMERIC
  // stays C.
  std::setlocale(LC_ALL, "");
  if (!LocaleIsUtf8()) std::setlocale(LC_CTYPE, "C.UTF-8");
  std::setlocale(LC_NUMERIC, "C");
  const bool utf8 = LocaleIsUtf8();

  if (m.own_terminal && tcgetattr(fileno(m.in), &g_restore_modes) == 0) {
    g_restore_in_fd = fileno(m.in);
    g_restore_out_fd = fileno(m.out);
  }
  m.screen = newterm(options.term, m.out, m.in);
  if (m.screen == nullptr) {
    error = std::string("cannot use the terminal type ") +
            (options.term ? options.term : (getenv("TERM") ? getenv("TERM") : "(unset)"));
    g_restore_in_fd = -1;
    return false;
  }
  set_term(m.screen);
  if (m.own_terminal) {
    g_restore_length = 0;
    AddRestore("sgr0");
    AddRestore("cnorm");
    AddRestore("rmkx");
    AddRestore("rmcup");
  }
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, TRUE);
  set_escdelay(options.escape_delay_ms);

  has_colours_ = has_colors() && tigetnum(const_cast<char*>("colors")) >= 8;
  palette_ = Palette::kMono;
  if (has_colours_ && !m.no_color) {
    start_color();
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    m.colours = COLORS;
    if (COLORS >= 16 && COLOR_PAIRS >= PairCount(Palette::kColour16))
      palette_ = Palette::kColour16;
    else if (COLOR_PAIRS >= PairCount(Palette::kColour8))
      palette_ = Palette::kColour8;
    for (short pair = 1; pair < PairCount(palette_); ++pair) {
      short fg, bg;
      PairColours(palette_, pair, fg, bg);
      init_pair(pair, fg, bg);
    }
  }

  for (int b = 0; b < 256; ++b) {
    char32_t g = Cp437Glyph(static_cast<uint8_t>(b));
    if (g >= 0x7F && (!utf8 || wcwidth(static_cast<wchar_t>(g)) != 1)) g = U'?';
    glyphs_[b] = g;
  }
  active_ = true;
  valid_ = false;
  cursor_visibility_ = -1;
  return true;
}

void Screen::Stop() {
  if (!active_) return;
  Use();
  Impl& m = *impl_;
  curs_set(1);
  endwin();
  delscreen(m.screen);
  m.screen = nullptr;
  active_ = false;
  if (m.own_terminal) g_restore_in_fd = -1;
}

void Screen::EmergencyRestore() {
  if (g_restore_in_fd < 0) return;
  ssize_t ignored = write(g_restore_out_fd, g_restore_text, g_restore_length);
  (void)ignored;
  tcsetattr(g_restore_in_fd, TCSANOW, &g_restore_modes);
}

uint8_t Screen::StartMode() const {
  if (!has_colours_) return 7;
  if (impl_->no_color) return 2;
  return 3;
}

int Screen::Lines() const {
  if (!active_) return 0;
  Use();
  return LINES;
}
int Screen::Columns() const {
  if (!active_) return 0;
  Use();
  return COLS;
}

void Screen::DrawCell(int col, int row, const pc::Cell& cell) {
  Look look = LookOf(cell.attr, palette_, mda_);
  attr_t a = A_NORMAL;
  if (look.flags & kLookBold) a |= A_BOLD;
  if (look.flags & kLookBlink) a |= A_BLINK;
  if (look.flags & kLookReverse) a |= A_REVERSE;
  if (look.flags & kLookUnderline) a |= A_UNDERLINE;
  wchar_t text[2] = {static_cast<wchar_t>((look.flags & kLookBlank) ? U' ' : glyphs_[cell.ch]), 0};
  cchar_t cc;
  setcchar(&cc, text, a, look.pair, nullptr);
  mvwadd_wch(stdscr, row, col, &cc);
}

void Screen::DrawNotice(const pc::Video& video) {
  werase(stdscr);
  char text[200];
  std::snprintf(text, sizeof text,
                "koba needs a terminal of at least 80 x %d characters; this one has %d x %d. "
                "Please make it larger.",
                video.Rows(), COLS, LINES);
  int row = 0;
  for (const std::string& line : WrapWords(text, COLS > 0 ? static_cast<size_t>(COLS) : 0)) {
    if (row >= LINES) break;
    mvwaddstr(stdscr, row++, 0, line.c_str());
  }
  if (cursor_visibility_ != 0) curs_set(0);
  cursor_visibility_ = 0;
  wnoutrefresh(stdscr);
  doupdate();
}

bool Screen::CursorShown(const pc::Video& video, uint64_t now_us) {
  const int col = video.CursorCol(), row = video.CursorRow();
  if (video.CursorVisible() && col >= 0 && col < pc::kColumns && row >= 0 && row < video.Rows()) {
    hiding_ = false;
    return true;
  }
  if (!hiding_) {
    hiding_ = true;
    hidden_since_us_ = now_us;
  }
  return now_us != 0 && cursor_visibility_ > 0 && now_us - hidden_since_us_ < kCursorHideUs;
}

uint64_t Screen::CursorHideDueUs() const {
  return hiding_ && cursor_visibility_ > 0 ? hidden_since_us_ + kCursorHideUs : 0;
}

bool Screen::Differs(pc::Video& video, uint64_t now_us) {
  if (!active_) return false;
  Use();
  if (!valid_) return true;
  if (!video.RefreshOn()) return !blanked_;
  if (blanked_) return true;
  const int rows = video.Rows();
  if (LINES < rows || COLS < pc::kColumns) return !notice_;
  if (notice_ || rows != shown_rows_) return true;
  const bool visible = CursorShown(video, now_us);
  if (visible != (cursor_visibility_ > 0)) return true;
  if (visible && video.CursorVisible() &&
      (video.CursorCol() != cursor_col_ || video.CursorRow() != cursor_row_))
    return true;
  if (!video.AnyDirty()) return false;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < pc::kColumns; ++c)
      if (!(video.At(c, r) == shown_[r][c])) return true;
  video.ClearDirty();
  return false;
}

void Screen::Present(pc::Video& video, uint64_t now_us) {
  if (!active_) return;
  Use();
  if (!video.RefreshOn()) {
    if (blanked_ && valid_) return;
    werase(stdscr);
    if (cursor_visibility_ != 0) curs_set(0);
    cursor_visibility_ = 0;
    wnoutrefresh(stdscr);
    doupdate();
    blanked_ = true;
    notice_ = false;
    valid_ = true;
    return;
  }
  const int rows = video.Rows();
  if (LINES < rows || COLS < pc::kColumns) {
    if (!notice_ || !valid_) DrawNotice(video);
    notice_ = true;
    blanked_ = false;
    valid_ = true;
    return;
  }
  const bool full = !valid_ || blanked_ || notice_ || rows != shown_rows_;
  if (full) werase(stdscr);
  if (!valid_) clearok(curscr, TRUE);
  mda_ = video.Mode() == 7;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < pc::kColumns; ++c) {
      const pc::Cell& cell = video.At(c, r);
      if (!full && !every_cell_ && cell == shown_[r][c]) continue;
      DrawCell(c, r, cell);
      shown_[r][c] = cell;
    }
  }
  const bool visible = CursorShown(video, now_us);
  // A cursor hidden only for a moment stays where the terminal shows it.
  if (visible && !hiding_) {
    cursor_col_ = video.CursorCol();
    cursor_row_ = video.CursorRow();
  }
  if (visible) wmove(stdscr, cursor_row_, cursor_col_);
  if (cursor_visibility_ != (visible ? 1 : 0)) curs_set(visible ? 1 : 0);
  cursor_visibility_ = visible ? 1 : 0;
  wnoutrefresh(stdscr);
  doupdate();
  valid_ = true;
  blanked_ = notice_ = false;
  shown_rows_ = rows;
  video.ClearDirty();
}

void Screen::Resize() {
  if (!active_) return;
  Use();
  struct winsize ws;
  if (ioctl(fileno(impl_->out), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  valid_ = false;
}

void Screen::Suspend() {
  if (!active_) return;
  Use();
  def_prog_mode();
  endwin();
}

void Screen::Resume() {
  if (!active_) return;
  Use();
  reset_prog_mode();
  cursor_visibility_ = -1;
  Resize();
}

bool Screen::Bell() {
  if (!active_) return false;
  Use();
  if (StringCap("bel") == nullptr) return false;
  beep();
  return true;
}

bool Screen::Read(TermInput& input) {
  if (!active_) return false;
  Use();
  for (;;) {
    wint_t w;
    int r = wget_wch(stdscr, &w);
    if (r == ERR) return false;
    if (r == KEY_CODE_YES && w == KEY_RESIZE) {
      Resize();
      continue;
    }
    input.key_code = r == KEY_CODE_YES;
    input.value = static_cast<uint32_t>(w);
    return true;
  }
}

KeyTable Screen::BuildKeyTable() {
  KeyTable table = FixedKeys();
  if (!active_) return table;
  Use();
  Impl& m = *impl_;

  static const std::pair<int, const char*> kFixedCaps[] = {
      {KEY_UP, "kcuu1"},   {KEY_DOWN, "kcud1"}, {KEY_LEFT, "kcub1"}, {KEY_RIGHT, "kcuf1"},
      {KEY_HOME, "khome"}, {KEY_END, "kend"},   {KEY_PPAGE, "kpp"},  {KEY_NPAGE, "knp"},
      {KEY_IC, "kich1"},   {KEY_DC, "kdch1"},   {KEY_BTAB, "kcbt"},  {KEY_BACKSPACE, "kbs"},
      {KEY_ENTER, "kent"}, {KEY_A1, "ka1"},     {KEY_A3, "ka3"},     {KEY_C1, "kc1"},
      {KEY_C3, "kc3"}};
  for (auto [code, cap] : kFixedCaps) {
    m.cap_names[code] = cap;
    if (const char* s = StringCap(cap)) m.sequences[code].push_back(s);
  }
  for (int n = 1; n <= 10; ++n) {
    char cap[8];
    std::snprintf(cap, sizeof cap, "kf%d", n);
    m.cap_names[KEY_F(n)] = cap;
    if (const char* s = StringCap(cap)) m.sequences[KEY_F(n)].push_back(s);
  }

  // The modified keys: their capability names are fixed, their codes are not.
  struct Modified {
    pc::KeyEvent key;
    const char* cap;
    std::vector<const char*> fallbacks;  // what xterm-like terminals send
  };
  const Modified modified[] = {
      {bios::AltF(1), "kf49", {"\033[1;3P", "\033O3P"}},
      {bios::AltF(2), "kf50", {"\033[1;3Q", "\033O3Q"}},
      {bios::AltF(3), "kf51", {"\033[1;3R", "\033O3R"}},
      {bios::AltF(4), "kf52", {"\033[1;3S", "\033O3S"}},
      {bios::AltF(5), "kf53", {"\033[15;3~"}},
      {bios::AltF(6), "kf54", {"\033[17;3~"}},
      {bios::AltF(7), "kf55", {"\033[18;3~"}},
      {bios::kCtrlF2, "kf26", {"\033[1;5Q", "\033O5Q", "\033[12^"}},
      {bios::kCtrlF3, "kf27", {"\033[1;5R", "\033O5R", "\033[13^"}},
      {bios::kCtrlEnd, "kEND5", {"\033[1;5F", "\033[4;5~", "\033[8^", "\033O5F"}},
  };
  int next_private = kPrivateCodeBase;
  for (const auto& mk : modified) {
    int code = 0;
    if (const char* s = StringCap(mk.cap)) {
      int c = key_defined(s);
      if (c > 0) {
        code = c;
        m.sequences[code].push_back(s);
        m.cap_names[code] = mk.cap;
      }
    }
    for (const char* seq : mk.fallbacks) {
      if (key_defined(seq) != 0) continue;
      if (code == 0) {
        code = next_private++;
        m.cap_names[code] = "(added)";
      }
      define_key(seq, code);
      m.sequences[code].push_back(seq);
    }
    if (code) table[code] = mk.key;
  }

  // Plain keys in the forms terminals send when the description says otherwise (tmux sends
  // \E[1~ and \E[4~ for Home and End where xterm-256color says \EOH and \EOF).
  const std::pair<const char*, int> plain[] = {
      {"\033[1~", KEY_HOME}, {"\033[7~", KEY_HOME}, {"\033[H", KEY_HOME},  {"\033OH", KEY_HOME},
      {"\033[4~", KEY_END},  {"\033[8~", KEY_END},  {"\033[F", KEY_END},   {"\033OF", KEY_END},
      {"\033[2~", KEY_IC},   {"\033[3~", KEY_DC},   {"\033[5~", KEY_PPAGE}, {"\033[6~", KEY_NPAGE},
      {"\033[A", KEY_UP},    {"\033OA", KEY_UP},    {"\033[B", KEY_DOWN},  {"\033OB", KEY_DOWN},
      {"\033[C", KEY_RIGHT}, {"\033OC", KEY_RIGHT}, {"\033[D", KEY_LEFT},  {"\033OD", KEY_LEFT},
      {"\033[Z", KEY_BTAB},
      {"\033OP", KEY_F(1)},  {"\033OQ", KEY_F(2)},  {"\033OR", KEY_F(3)},  {"\033OS", KEY_F(4)},
      {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)}, {"\033[13~", KEY_F(3)}, {"\033[14~", KEY_F(4)},
      {"\033[[A", KEY_F(1)}, {"\033[[B", KEY_F(2)}, {"\033[[C", KEY_F(3)}, {"\033[[D", KEY_F(4)},
      {"\033[[E", KEY_F(5)}, {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)}, {"\033[18~", KEY_F(7)},
      {"\033[19~", KEY_F(8)}, {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)},
  };
  for (auto [seq, code] : plain) {
    if (key_defined(seq) != 0) continue;
    define_key(seq, code);
    m.sequences[code].push_back(seq);
  }
  return table;
}

std::string Screen::DescribeKeyCode(int code) const {
  std::string out;
  auto name = impl_->cap_names.find(code);
  if (name != impl_->cap_names.end()) {
    out = name->second;
  } else if (const char* k = active_ ? keyname(code) : nullptr) {
    out = k;
  } else {
    out = "code " + std::to_string(code);
  }
  auto seqs = impl_->sequences.find(code);
  if (seqs != impl_->sequences.end()) {
    out += " =";
    for (size_t i = 0; i < seqs->second.size(); ++i)
      out += (i ? " or " : " ") + Visible(seqs->second[i]);
  }
  return out;
}

}  // namespace hostreal
