#include "host/terminal/screen.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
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

// The ncurses screen made current last (by Use or Start).
SCREEN* g_current_screen = nullptr;

// Where tputs puts what it writes for the direct output.
std::string* g_direct_buf = nullptr;
int PutBufferChar(int c) {
  g_direct_buf->push_back(static_cast<char>(c));
  return c;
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

  // Direct output: the changed cells written with the terminal's own sequences, the terminal's
  // cursor and attributes kept track of between presentations (ncurses would reset the
  // attributes at the end of every update and set them again at the next). Used where the
  // terminal description has what it takes.
  bool direct = false;
  std::string buf;
  const char* cup = nullptr;
  const char* hpa = nullptr;
  const char* csr = nullptr;
  const char* indn = nullptr;
  const char* ind = nullptr;
  const char* ech = nullptr;
  const char* sgr0 = nullptr;
  const char* bold = nullptr;
  const char* blink = nullptr;
  const char* rev = nullptr;
  const char* smul = nullptr;
  const char* civis = nullptr;
  const char* cnorm = nullptr;
  const char* clear = nullptr;
  bool ansi_cup = false;  // cup is the ANSI \E[row;colH (formatted here, not by tiparm)
  bool ansi_csr = false;  // csr is \E[top;bottomr and indn, where there is one, \E[nS
  bool bce = false;       // erasing fills with the current background
  bool last_cell = false; // the bottom right cell can be written without scrolling
  std::string fg[16], bg[8];
  // What the terminal is known to have: the cursor (-1: unknown) and the attributes.
  int row = -1, col = -1;
  bool look_known = false;
  Look look;
  short fg_now = -1, bg_now = -1;

  // A capability's string, its padding taken care of.
  void Put(const char* text) {
    if (!text) return;
    if (!std::strchr(text, '$')) {
      buf += text;
      return;
    }
    g_direct_buf = &buf;
    tputs(text, 1, PutBufferChar);
  }
  // A number in decimal, as the ANSI sequences below take it.
  void PutNumber(int n) {
    char digits[12];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    buf.append(digits, end);
  }
  // An ANSI control sequence: CSI, the numbers between semicolons, the final byte.
  void PutCsi(int a, int b, char final) {
    buf += "\x1b[";
    PutNumber(a);
    if (b >= 0) {
      buf += ';';
      PutNumber(b);
    }
    buf += final;
  }
  void MoveTo(int r, int c) {
    if (r == row && c == col) return;
    if (r == row && col >= 0 && hpa && ansi_cup) {
      PutCsi(c + 1, -1, 'G');
    } else if (r == row && col >= 0 && hpa) {
      Put(tiparm(hpa, c));
    } else if (ansi_cup) {
      PutCsi(r + 1, c + 1, 'H');
    } else {
      Put(tiparm(cup, r, c));
    }
    row = r;
    col = c;
  }
  // The attributes and colours of `want` on the terminal, with as few sequences as it takes.
  void SetLook(Look want, Palette palette) {
    want.flags &= kLookBold | kLookBlink | kLookReverse | kLookUnderline;
    if (look_known && want == look) return;
    if (!look_known || (look.flags & ~want.flags) != 0) {
      Put(sgr0);
      look = Look{};
      fg_now = bg_now = -1;
    }
    const unsigned add = want.flags & ~look.flags;
    if (add & kLookBold) Put(bold);
    if (add & kLookBlink) Put(blink);
    if (add & kLookReverse) Put(rev);
    if (add & kLookUnderline) Put(smul);
    if (palette != Palette::kMono) {
      short f = 7, b = 0;  // pair 0: white on black
      if (want.pair != 0) PairColours(palette, want.pair, f, b);
      if (f != fg_now) buf += fg[f & 15];
      if (b != bg_now) buf += bg[b & 7];
      fg_now = f;
      bg_now = b;
    }
    look = want;
    look_known = true;
  }
  void Flush() {
    if (buf.empty()) return;
    std::fwrite(buf.data(), 1, buf.size(), out);
    std::fflush(out);
    buf.clear();
  }
};

Screen::Screen() : impl_(std::make_unique<Impl>()) {}

void Screen::Use() const {
  // Every screen is made current here, so the last one made current is known: the presenter
  // asks on every wait, and ncurses' switch is not free.
  if (impl_->screen && g_current_screen != impl_->screen) {
    set_term(impl_->screen);
    g_current_screen = impl_->screen;
  }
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
  g_current_screen = m.screen;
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
  SetUpDirect();
  if (m.direct) {
    // ncurses' own first update (it clears the screen) now, so that no later key read makes it.
    wnoutrefresh(stdscr);
    doupdate();
  }
  active_ = true;
  valid_ = false;
  cursor_visibility_ = -1;
  return true;
}

void Screen::LeaveDirect() {
  Impl& m = *impl_;
  if (!m.direct) return;
  // ncurses does not know what was written past it: the normal look, the cursor shown and on
  // the last line, as it leaves them.
  m.look_known = false;
  m.Put(m.sgr0);
  m.Put(m.cnorm);
  m.row = m.col = -1;
  m.MoveTo(LINES - 1, 0);
  m.Flush();
  m.row = m.col = -1;
  m.look_known = false;
  cursor_visibility_ = -1;
}

void Screen::Stop() {
  if (!active_) return;
  Use();
  Impl& m = *impl_;
  LeaveDirect();
  curs_set(1);
  endwin();
  delscreen(m.screen);
  if (g_current_screen == m.screen) g_current_screen = nullptr;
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
  // A row no cell of which has changed since the screen was last shown shows what it showed.
  for (int r = 0; r < rows; ++r) {
    if (!video.RowDirty(r)) continue;
    if (std::memcmp(&video.At(0, r), shown_[r], sizeof shown_[r]) != 0) return true;
  }
  video.ClearDirty();
  return false;
}

void Screen::Present(pc::Video& video, uint64_t now_us) {
  if (!active_) return;
  Use();
  if (impl_->direct) {
    PresentDirect(video, now_us);
    return;
  }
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

char32_t Screen::GlyphOf(const pc::Cell& cell, const Look& look) const {
  return (look.flags & kLookBlank) ? U' ' : glyphs_[cell.ch];
}

void Screen::SetUpDirect() {
  Impl& m = *impl_;
  m.direct = false;
  if (every_cell_) return;  // the measure of handing ncurses every cell
  m.cup = StringCap("cup");
  m.hpa = StringCap("hpa");
  m.csr = StringCap("csr");
  m.indn = StringCap("indn");
  m.ind = StringCap("ind");
  m.ech = StringCap("ech");
  m.sgr0 = StringCap("sgr0");
  m.bold = StringCap("bold");
  m.blink = StringCap("blink");
  m.rev = StringCap("rev");
  m.smul = StringCap("smul");
  m.civis = StringCap("civis");
  m.cnorm = StringCap("cnorm");
  m.clear = StringCap("clear");
  m.bce = tigetflag(const_cast<char*>("bce")) > 0;
  const bool am = tigetflag(const_cast<char*>("am")) > 0;
  m.last_cell = !am || tigetflag(const_cast<char*>("xenl")) > 0;
  m.ansi_cup = m.cup && std::strcmp(m.cup, "\x1b[%i%p1%d;%p2%dH") == 0 &&
               (!m.hpa || std::strcmp(m.hpa, "\x1b[%i%p1%dG") == 0);
  m.ansi_csr = m.csr && std::strcmp(m.csr, "\x1b[%i%p1%d;%p2%dr") == 0 &&
               (!m.indn || std::strcmp(m.indn, "\x1b[%p1%dS") == 0);
  const char* setaf = StringCap("setaf");
  const char* setab = StringCap("setab");
  if (palette_ != Palette::kMono) {
    if (!setaf || !setab) return;
    for (int c = 0; c < 16; ++c) {
      if (c >= m.colours) continue;
      m.Put(tiparm(setaf, c));
      m.fg[c].swap(m.buf);
      m.buf.clear();
    }
    for (int c = 0; c < 8; ++c) {
      m.Put(tiparm(setab, c));
      m.bg[c].swap(m.buf);
      m.buf.clear();
    }
  }
  // Without these the terminal is left to ncurses, which knows more ways.
  m.direct = m.cup && m.sgr0 && m.clear;
}

static_assert(pc::kColumns % 4 == 0, "a row is compared four cells at a time");

void Screen::PresentDirect(pc::Video& video, uint64_t now_us) {
  Impl& m = *impl_;
  const int rows = video.Rows();
  if (!video.RefreshOn() || LINES < rows || COLS < pc::kColumns) {
    const bool notice = video.RefreshOn();
    if (valid_ && (notice ? notice_ : blanked_)) return;
    m.look_known = false;
    m.SetLook(Look{}, palette_);
    m.Put(m.clear);
    m.row = m.col = -1;
    if (notice) {
      char text[200];
      std::snprintf(text, sizeof text,
                    "koba needs a terminal of at least 80 x %d characters; this one has %d x %d. "
                    "Please make it larger.",
                    rows, COLS, LINES);
      int row = 0;
      for (const std::string& line : WrapWords(text, COLS > 0 ? static_cast<size_t>(COLS) : 0)) {
        if (row >= LINES) break;
        m.MoveTo(row++, 0);
        m.buf += line;
        m.row = m.col = -1;
      }
    }
    if (cursor_visibility_ != 0) m.Put(m.civis);
    cursor_visibility_ = 0;
    m.Flush();
    blanked_ = !notice;
    notice_ = notice;
    valid_ = true;
    return;
  }
  const bool full = !valid_ || blanked_ || notice_ || rows != shown_rows_;
  mda_ = video.Mode() == 7;
  if (full) {
    m.look_known = false;
    m.SetLook(Look{}, palette_);
    m.Put(m.clear);
    m.row = m.col = -1;
    // Erased in white on black where erasing takes the current background; otherwise in the
    // terminal's own, which is not known.
    const bool black = m.bce || palette_ == Palette::kMono;
    for (int r = 0; r < rows; ++r) {
      row_unknown_[r] = !black;
      for (int c = 0; c < pc::kColumns; ++c) shown_[r][c] = pc::Cell{' ', 0x07};
    }
  } else {
    ScrollDirect(video);
  }
  for (int r = 0; r < rows; ++r) {
    const bool unknown = row_unknown_[r];
    row_unknown_[r] = false;
    if (!full && !unknown && !video.RowDirty(r)) continue;
    for (int c = 0; c < pc::kColumns; ++c) {
      const pc::Cell& cell = video.At(c, r);
      // Four cells at a time past what the terminal shows already (most of a changed row).
      if (!unknown && c % 4 == 0 && std::memcmp(&cell, &shown_[r][c], 4 * sizeof cell) == 0) {
        c += 3;
        continue;
      }
      if (!unknown && cell == shown_[r][c]) continue;
      if (r == rows - 1 && c == pc::kColumns - 1 && !m.last_cell) continue;
      const Look look = LookOf(cell.attr, palette_, mda_);
      const char32_t glyph = GlyphOf(cell, look);
      // A run of blanks in one look is erased at once where erasing fills with that look.
      if (glyph == U' ' && m.ech && m.bce && !(look.flags & kLookUnderline)) {
        int end = c + 1;
        while (end < pc::kColumns && !(r == rows - 1 && end == pc::kColumns - 1)) {
          const pc::Cell& e = video.At(end, r);
          const Look el = LookOf(e.attr, palette_, mda_);
          if (!(el == look) || GlyphOf(e, el) != U' ') break;
          ++end;
        }
        if (end - c >= 8) {
          m.MoveTo(r, c);
          m.SetLook(look, palette_);
          m.Put(tiparm(m.ech, end - c));
          for (int k = c; k < end; ++k) shown_[r][k] = video.At(k, r);
          c = end - 1;
          continue;
        }
      }
      // One or two unchanged cells in the current look are written again instead of a move.
      if (m.row == r && m.col >= 0 && m.col < c && c - m.col <= 2 && m.look_known) {
        bool again = true;
        for (int k = m.col; k < c && again; ++k) {
          const pc::Cell& e = video.At(k, r);
          Look el = LookOf(e.attr, palette_, mda_);
          const char32_t g = GlyphOf(e, el);
          el.flags &= ~kLookBlank;
          again = e == shown_[r][k] && el == m.look && g < 0x80;
        }
        for (int k = m.col; again && k < c; ++k) {
          const pc::Cell& e = video.At(k, r);
          m.buf += static_cast<char>(GlyphOf(e, LookOf(e.attr, palette_, mda_)));
          ++m.col;
        }
      }
      m.MoveTo(r, c);
      m.SetLook(look, palette_);
      char bytes[4];
      int len = 0;
      AppendUtf8(glyph, bytes, len);
      m.buf.append(bytes, static_cast<size_t>(len));
      shown_[r][c] = cell;
      // At the right margin the terminal's cursor waits to wrap: its place is not to be relied on.
      if (++m.col >= pc::kColumns) m.row = m.col = -1;
    }
  }
  const bool visible = CursorShown(video, now_us);
  // A cursor hidden only for a moment stays where the terminal shows it.
  if (visible && !hiding_) {
    cursor_col_ = video.CursorCol();
    cursor_row_ = video.CursorRow();
  }
  if (visible) m.MoveTo(cursor_row_, cursor_col_);
  if (cursor_visibility_ != (visible ? 1 : 0)) m.Put(visible ? m.cnorm : m.civis);
  cursor_visibility_ = visible ? 1 : 0;
  m.Flush();
  valid_ = true;
  blanked_ = notice_ = false;
  shown_rows_ = rows;
  video.ClearDirty();
}

// Text scrolled up in a band of whole rows (the receive window's among them) is scrolled on
// the terminal too, so that only the rows that come in are written. The band is the longest
// run of rows that each show what the row k below showed, for the k that gives it.
void Screen::ScrollDirect(const pc::Video& video) {
  Impl& m = *impl_;
  if (!m.csr || (!m.indn && !m.ind)) return;
  const int rows = video.Rows();
  // A band that pays must move two changed rows at least: with one, that row alone is drawn.
  int changed = 0;
  for (int r = 0; r < rows && changed < 2; ++r) changed += video.RowDirty(r);
  if (changed < 2) return;
  auto same = [&](int video_row, int shown_row) {
    return !row_unknown_[shown_row] &&
           std::memcmp(&video.At(0, video_row), shown_[shown_row], sizeof shown_[0]) == 0;
  };
  int best_k = 0, best_top = 0, best_length = 0;
  for (int k = 1; k <= 8; ++k) {
    for (int r = 0; r + k < rows;) {
      if (!video.RowDirty(r) || !same(r, r + k) || same(r, r)) {
        ++r;
        continue;
      }
      int end = r;
      while (end + k < rows && same(end, end + k)) ++end;
      if (end - r > best_length) {
        best_length = end - r;
        best_top = r;
        best_k = k;
      }
      r = end;
    }
  }
  if (best_length < 2) return;
  const int top = best_top, bottom = best_top + best_length - 1 + best_k, k = best_k;
  // The rows that come in are drawn whole (unknown), whatever look erased them.
  auto region = [&m](int from, int to) {
    if (m.ansi_csr)
      m.PutCsi(from + 1, to + 1, 'r');
    else
      m.Put(tiparm(m.csr, from, to));
  };
  region(top, bottom);
  m.row = m.col = -1;
  m.MoveTo(bottom, 0);
  if (m.indn && k > 1) {
    if (m.ansi_csr)
      m.PutCsi(k, -1, 'S');
    else
      m.Put(tiparm(m.indn, k));
  } else {
    for (int i = 0; i < k; ++i) m.Put(m.ind);
  }
  region(0, Lines() - 1);
  m.row = m.col = -1;  // where the cursor is after setting the region differs by terminal
  std::memmove(shown_[top], shown_[top + k], sizeof shown_[0] * static_cast<size_t>(bottom - top + 1 - k));
  for (int r = bottom - k + 1; r <= bottom; ++r) row_unknown_[r] = true;
}

void Screen::Resize() {
  if (!active_) return;
  Use();
  struct winsize ws;
  if (ioctl(fileno(impl_->out), TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resize_term(ws.ws_row, ws.ws_col);
  if (impl_->direct) {
    // ncurses redraws its own idea of the screen after a change of size: now, not at a key read
    // after ours.
    wnoutrefresh(stdscr);
    doupdate();
    impl_->row = impl_->col = -1;
    impl_->look_known = false;
  }
  valid_ = false;
}

void Screen::Suspend() {
  if (!active_) return;
  Use();
  LeaveDirect();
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
