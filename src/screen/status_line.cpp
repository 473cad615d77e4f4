// The status line, the function-key bar, the help screen, the title window and the date text.
#include "screen/status_line.h"

#include <algorithm>
#include <string_view>

#include "config/settings.h"
#include "core/main_loop.h"
#include "files/receive_file.h"
#include "files/scrollback.h"
#include "link/port_watch.h"
#include "link/receive_stream.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/state.h"
#include "screen/line_input.h"
#include "screen/text_windows.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

bool KeyBarShown = false;

namespace {

constexpr uint8_t kBar = 0xB3;

uint8_t Attr(uint16_t attr) { return static_cast<uint8_t>(attr); }

std::string PadLeft(const std::string& text, size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

std::string ModeText() {
  switch (OpMode) {
    case 'A': return " AMTOR  ";
    case 'P': return " PACTOR ";
    case 'B': return "  RTTY  ";
    default: return "        ";
  }
}

std::string TwoDigits(uint16_t value) {
  return std::string(1, static_cast<char>('0' + value / 10 % 10)) +
         static_cast<char>('0' + value % 10);
}

void WaitForKey() {
  while (!pc::KeyPressed()) pc::WaitEvent(50);
}


// The status row's cells as the fields are put on it from column 1 on, each at the cursor in
// its attribute, the cursor moving as the writers move it. The fields cover the row from
// column 1 to Last() without a gap; the cells after it are not the line's.
class StatusComposer {
 public:
  void SetAttr(uint16_t attr) { attr_ = Attr(attr); }
  uint8_t Col() const { return col_; }
  uint8_t Last() const { return last_; }
  const uint8_t* Chars() const { return ch_; }
  const uint8_t* Attrs() const { return attr_of_; }

  // As PutTextAtCursor: what runs past column 80 comes out there, one character over the
  // other; the cursor is left after the text, or on column 80, and on column 79 when the text
  // ends there.
  void Put(std::string_view text) {
    if (text.empty()) return;
    const size_t end = col_ + text.size();
    if (end <= 81)  // the text fits on the row: cell after cell
      Cells(col_, text);
    else
      for (size_t i = 0; i < text.size(); ++i) Cell(std::min<size_t>(col_ + i, 80), text[i]);
    col_ = static_cast<uint8_t>(end < 80 ? end : std::min<size_t>(end - 1, 80));
  }

  // Plain text output that never leaves the status row: what would run past column 80 is put
  // into column 80 as the other fields are, so that the row neither wraps nor scrolls.
  void Plain(std::string_view text) {
    const size_t room = static_cast<size_t>(80 - col_);
    const size_t plain = std::min(text.size(), room);
    Cells(col_, text.substr(0, plain));
    col_ = static_cast<uint8_t>(col_ + plain);
    Put(text.substr(plain));
  }

  // Blanks from `col` to the end of the row.
  void ClearFrom(uint8_t col) {
    if (col <= 80) {
      std::fill(ch_ + col - 1, ch_ + 80, ' ');
      std::fill(attr_of_ + col - 1, attr_of_ + 80, attr_);
      last_ = 80;
    }
    col_ = col;
  }

 private:
  // `text` from column `col` on, all of it on the row.
  void Cells(size_t col, std::string_view text) {
    if (text.empty()) return;
    std::copy(text.begin(), text.end(), ch_ + col - 1);
    std::fill(attr_of_ + col - 1, attr_of_ + col - 1 + text.size(), attr_);
    const size_t last = col - 1 + text.size();
    if (last > last_) last_ = static_cast<uint8_t>(last);
  }

  void Cell(size_t col, char c) {
    ch_[col - 1] = static_cast<uint8_t>(c);
    attr_of_[col - 1] = attr_;
    if (col > last_) last_ = static_cast<uint8_t>(col);
  }

  uint8_t ch_[80] = {}, attr_of_[80] = {};
  uint8_t col_ = 1, last_ = 0;
  uint8_t attr_ = 0;
};

// The fields of the line in their order; taking a field's text makes the changes of state
// that go with it (the link state's, the phasing mark's), field after field.
void ComposeStatusLine(StatusComposer& line) {
  // a, b
  line.SetAttr(Status1Attr);
  line.Put(" F1=Help ");
  line.SetAttr(Status2Attr);
  line.Put(ModeText());
  // c: a call that is not being sent any more has ended in standby
  if (LinkState == 'C' && !Transmitting) LinkState = 'S';
  // d
  if (Phasing) {
    line.SetAttr(BlinkAttr);
    line.Put(" Phasing ");
    Phasing = false;
  } else {
    line.SetAttr(Status1Attr);
    line.Put(" " + LinkStateText());
  }
  // e: the call holds text characters only
  line.SetAttr(Status2Attr);
  if (LinkState == 'C' || LinkState == 'K') {
    std::string call = PartnerCall.substr(0, 7);
    line.Plain(" " + call + std::string(7 - call.size(), ' '));
  } else {
    line.Put(std::string(8, ' '));
  }
  // f
  line.SetAttr(Status1Attr);
  line.Put(" " + ProtocolStateText() + " ");
  // g
  if (Transmitting) {
    line.SetAttr(ErrorAttr);
    line.Put(" TRANSM.");
  }
  // h
  line.SetAttr(Status2Attr);
  std::string link = LinkStateText();
  if (link == "  STB   " || (LinkState == 'S' && OpMode != 'B')) {
    line.Put(std::string(8, ' '));
  } else if (!Transmitting) {
    line.Put(" RECEIV.");
  }
  // i
  line.SetAttr(Status1Attr);
  line.Plain(WordOut ? " WO On " : " WO Off");
  // j
  line.SetAttr(Status2Attr);
  if (ReceiveFileIsOpen) {
    line.Plain("   Receive file OPEN   ");
  } else if (LinkState == 'S') {
    line.Put(PadLeft(NumText(Settings.BaudRate), 5) + "Bd");
    line.Put(std::string(1, static_cast<char>(kBar)) + "COM" + NumText(Settings.ComPort));
    line.Put(std::string(1, static_cast<char>(kBar)) + " KOBA V2.6 ");
  } else {
    std::string buffer = "    SB. buffer " + NumText(Count);
    unsigned end = line.Col() + static_cast<unsigned>(buffer.size());
    line.Put(buffer);
    // Clear the rest of the row only when the text left some of it.
    if (end <= 80) line.ClearFrom(static_cast<uint8_t>(end));
  }
}

// What drawing the line leaves behind: the whole screen as the output window, the last
// field's attribute, the cursor back where it was and shown.
void EndStatusLine(uint8_t old_col, uint8_t old_row) {
  OutputWindow(1, TopRow, 80, LastRow);
  CurrentAttr = Attr(Status2Attr);
  GotoColRow(old_col, old_row);
  CursorOn();
}

}  // namespace

void DrawStatusLine() {
  uint8_t old_col = WhereCol();
  uint8_t old_row = WhereRow();
  OutputWindow(1, TopRow, 80, LastRow);
  CursorOff();
  CurrentAttr = Attr(Status1Attr);
  GotoColRow(1, LastRow);

  if (!PortLostText.empty()) {
    WriteMessageLine(PortLostText);
    OutputWindow(1, TopRow, 80, LastRow);
    GotoColRow(old_col, old_row);
    CurrentAttr = Attr(Status1Attr);
    CursorOn();
    return;
  }
  if (DumbTerminal) {
    CurrentAttr = Attr(ErrorAttr);
    PutTextAtCursor(std::string(22, ' ') + "Dumb   Terminal   Back with F10" + std::string(28, ' '));
    GotoColRow(old_col, old_row);
    CurrentAttr = Attr(Status1Attr);
    return;
  }

  StatusComposer line;
  ComposeStatusLine(line);
  PutCells(1, line.Last(), LastRow, line.Chars(), line.Attrs());
  EndStatusLine(old_col, old_row);
}

bool StatusLineStands() {
  if (!PortLostText.empty() || DumbTerminal) return false;
  const uint8_t old_col = WhereCol();
  const uint8_t old_row = WhereRow();
  StatusComposer line;
  ComposeStatusLine(line);
  uint8_t ch[80], attr[80];
  GetCells(1, line.Last(), LastRow, ch, attr);
  const size_t n = line.Last();
  const bool stands = std::equal(ch, ch + n, line.Chars()) && std::equal(attr, attr + n, line.Attrs());
  if (stands)
    EndStatusLine(old_col, old_row);
  else
    GotoColRow(old_col, old_row);  // the BIOS path's reads moved it
  return stands;
}

void ShowKeyBar() {
  if (DumbTerminal || OpMode == 'B') return;
  uint8_t old_col = WhereCol();
  uint8_t old_row = WhereRow();
  CursorOff();
  SaveArea(5, 2, SeparatorRow, 79, SeparatorRow);
  KeyBarShown = true;
  // The labels are written on the whole screen so that none of them wraps.
  OutputWindow(1, 1, 80, LastRow);
  WriteAt(2, SeparatorRow, Attr(Status2Attr),
          "F2        F3       F4       F5      F6       F7       F8    F10");
  uint8_t border = Attr(BorderAttr);
  WriteAt(4, SeparatorRow, border, " Pactor ");
  WriteAt(14, SeparatorRow, border, " Amtor ");
  WriteAt(23, SeparatorRow, border, " Rtty  ");
  WriteAt(32, SeparatorRow, border, " Call ");
  WriteAt(40, SeparatorRow, border, " List. ");
  if (OpMode == 'P') {
    WriteAt(49, SeparatorRow, border, " Unpro ");
  } else if (OpMode == 'A') {
    WriteAt(49, SeparatorRow, border, " Fec  ");
  }
  WriteAt(58, SeparatorRow, border, " CQ ");
  WriteAt(65, SeparatorRow, border, " Dumb   Term.  ");
  GotoColRow(old_col, old_row);
}

void ShowHelp() {
  // Doubled rows need a screen of 49 rows or more; a shorter one gets single rows.
  uint8_t k = (Settings.VgaMode == 'n' || LastRow < 49) ? 1 : 2;
  uint8_t old_col = WhereCol();
  uint8_t old_row = WhereRow();
  CurrentAttr = Attr(WindowAttr);
  SaveArea(1, 3, 1, 77, LastRow);
  DrawFrame(3, 1, 77, LastRow);
  CursorOff();

  uint8_t window = Attr(WindowAttr);
  uint8_t error = Attr(ErrorAttr);
  auto left = [&](int factor, const std::string& text, uint8_t attr) {
    WriteAt(4, static_cast<uint8_t>(factor * k), attr, text);
  };
  auto right = [&](int factor, const std::string& text, uint8_t attr) {
    WriteAt(41, static_cast<uint8_t>(factor * k), attr, text);
  };
  bool diskLog = Settings.DiskLog == "ON";

  left(2, "ALT-F1 - Toggle Help line", window);
  if (LinkState == 'C' && OpMode == 'P') {
    right(2, "F2     - STOP Calling", error);
  } else if (LinkState == 'K' && OpMode == 'P') {
    right(2, "F2     - DISCONNECT", error);
  } else {
    right(2, "F2     - Pactor STB", window);
  }
  right(3, "ALT-F2 - ptc commands PACTOR", window);
  if (LinkState == 'C' && OpMode == 'A') {
    left(4, "F3  - STOP Calling", error);
  } else if (LinkState == 'K' && OpMode == 'A') {
    left(4, "F3  - DISCONNECT", error);
  } else {
    left(4, "F3     - Amtor STB", window);
  }
  right(4, "CTRL-F2- Hard Disc. Pactor", window);
  left(5, "ALT-F3 - ptc commands Amtor", window);
  left(6, "CTRL-F3- Hard Disc. Amtor", window);
  right(6, "F4  - RTTY", window);
  if (LinkState == 'L') {
    right(7, "F6  - LISTEN OFF", error);
  } else {
    right(7, "F6  - LISTEN ON", window);
  }
  if (LinkState != 'C' && LinkState != 'K' && OpMode != 'B') {
    left(8, "F5     - CALL a station", window);
  } else {
    right(8, "F5", window);
  }
  left(9, "ALT-F5 - CALL a station from List", window);
  if (LinkState == 'U') {
    right(9, "F7  - Unproto, FEC, Transmit OFF", error);
  } else {
    right(9, "F7 - Unproto(100 Bd),FEC,Transmit ON", window);
  }
  right(10, "ALT-F7 - Unproto(200 Bd) ON", window);
  left(11, "F8  - Calling CQ", window);
  left(12, "F9  - Show PTC 's parameters", window);
  right(12, "F10 - Toggle Dumb Terminal", window);
  left(14, "ALT-A  - Editor", window);
  right(14, "ALT-B  - View scrollback BUFFER", window);
  left(15, "ALT-C  - CONFIGURATION", window);
  if (ReceiveFileIsOpen) {
    right(15, "ALT-F  - Close receive FILE", error);
  } else {
    right(15, "ALT-F  - Write received data in FILE", window);
  }
  if (diskLog) left(16, "ALT-I  - Extra INFO disklog", window);
  right(16, "ALT-K  - Call of QSO partner", window);
  left(17, diskLog ? "ALT-L  - disk LOGBOOK" : "ALT-L  - ptc's LOGBOOK", window);
  right(17, "ALT-O  - Goto-OVERLAY-Shell", window);
  left(18, "ALT-P  - PRINT a file", window);
  right(18, "ALT-R  - clear RECEIVE screen", window);
  left(19, "ALT-S  - transmit (SEND) a file", window);
  right(19, "ALT-T  - clear TRANSMIT screen", window);
  left(20, "ALT-V  - VIEW a file", window);
  right(20, "ALT-W  - Toggle WORDOUT", window);
  left(21, "ALT-Y  - Clear Scrollback buf.", window);
  right(21, "ALT-X  - End of program", window);
  left(22, "ALT-7  - Transmit 7plus files", window);
  left(23, " END or DEL -  Change Transmit Direction  ", error);
  left(24, " CTRL-END - Send  Yourcall de mycall ", error);

  WriteAt(55, static_cast<uint8_t>(LastRow - 1), Attr(BlinkAttr), "  Press any key  ");
  WaitForKey();
  while (pc::KeyPressed()) pc::ReadKey();

  CurrentAttr = Attr(TransmitAttr);
  RestoreArea(1, 3, 1, 77, LastRow);
  pc::Delay(100);
  GotoColRow(old_col, old_row);
}

void ShowTitle() {
  CurrentAttr = Attr(WindowAttr);
  SaveArea(1, 5, 10, 75, 15);
  DrawFrame(5, 10, 75, 15);
  CursorOff();
  ClearWindow();
  WriteAt(27, 12, Attr(InputAttr), "KOBA program V2.6");
  WriteAt(55, 14, Attr(BlinkAttr), " Any key please ");
  PauseOrKey(static_cast<uint16_t>(std::min<unsigned>(3u * Settings.DisplayTime, 0xFFFF)));
  if (pc::KeyPressed()) {
    if (pc::ReadKey() == 0) pc::ReadKey();  // the second byte of an extended key
  }
  RestoreArea(1, 5, 10, 75, 15);
}

std::string DateText() {
  uint16_t year, month, day, weekday;
  pc::GetDate(year, month, day, weekday);
  return TwoDigits(day) + "." + TwoDigits(month) + "." + NumText(year);
}

void StatusLineGlobals(pc::GlobalState& each) {
  each(KeyBarShown);
}

}  // namespace koba
