// The scrollback buffer of received text and its viewer.
#include "files/scrollback.h"

#include "config/settings.h"
#include "files/receive_file.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/state.h"
#include "pc/video.h"
#include "screen/bell_morse.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

ScrollbackRecord Scrollback;

namespace {

constexpr uint8_t kSoftBreak = 0, kBackspace = 8, kLF = 10, kCR = 13, kDelete = 127;
constexpr uint8_t kLineWidth = 78;  // a soft break follows 78 bytes without a line end
constexpr uint16_t kLowestFallback = 4096;

// Viewer key codes: an extended key acts through its scan code, an ordinary key with the
// same code alike.
constexpr uint8_t kUp = 72, kDown = 80, kPageUp = 73, kPageDown = 81, kSave = 33,
                  kAltE = 18, kEscape = 27;

const std::string kTitle = std::string("   Scrollback buffer:  ALT-E=END  ") + '\x18' + '\x19' +
                           " =LINES   PUp/PDown= PAGES   ALT-F=SAVE     ";

ScrollbackRecord& S = Scrollback;
uint16_t& Size() { return Settings.ScrollbackSize; }

uint16_t Forward(uint16_t p) { return p == Size() ? 1 : static_cast<uint16_t>(p + 1); }
uint16_t Back(uint16_t p) { return p == 1 ? Size() : static_cast<uint16_t>(p - 1); }

// The block's bytes (offset p holds position p), or nullptr while no block is held.
uint8_t* Bytes() { return S.Segment ? pc::dos::MemPtr(S.Segment) : nullptr; }

void Put(uint8_t* bytes, uint8_t b) {
  bytes[S.Tail] = b;
  if (S.Count == Size())
    S.Head = Forward(S.Head);
  else
    ++S.Count;
  S.Tail = Forward(S.Tail);
}

// The newest byte is taken back. A soft break goes together with the character before it,
// which it only followed: a backspace after the 78th character of a line erases that character.
// Taking back never moves Head, so a full buffer does not show the erased byte as its oldest.
void TakeBack(const uint8_t* bytes) {
  const bool soft = bytes[Back(S.Tail)] == kSoftBreak;
  S.Tail = Back(S.Tail);
  --S.Count;
  if (soft && S.Count > 0) {
    S.Tail = Back(S.Tail);
    --S.Count;
    S.Column = kLineWidth - 1;
  } else if (S.Column > 0) {
    --S.Column;
  }
}

bool IsLineEnd(uint8_t b) { return b == kSoftBreak || b == kLF || b == kCR; }

// The stored bytes by their distance from Head, 0 to Count - 1, and the lines they make.
class Lines {
 public:
  Lines() : bytes_(Bytes()), head_(S.Head), size_(Size()), count_(S.Count) {}

  uint8_t At(uint32_t offset) const {
    uint32_t p = head_ + offset;
    if (p > size_) p -= size_;
    return bytes_[p];
  }
  // Where the text of the line that begins at start ends.
  uint16_t End(uint32_t start) const {
    while (start < count_ && !IsLineEnd(At(start))) ++start;
    return static_cast<uint16_t>(start);
  }
  // Where the text of the line that ends at end begins.
  uint16_t Start(uint32_t end) const {
    while (end > 0 && !IsLineEnd(At(end - 1))) --end;
    return static_cast<uint16_t>(end);
  }
  // The line after the one that ends at end (< Count), past its line end.
  uint16_t Next(uint32_t end) const {
    bool pair = At(end) == kCR && end + 1 < count_ && At(end + 1) == kLF;
    return static_cast<uint16_t>(end + (pair ? 2 : 1));
  }
  // The end of the text of the line before the one that begins at start (> 0).
  uint16_t PreviousEnd(uint32_t start) const {
    bool pair = At(start - 1) == kLF && start >= 2 && At(start - 2) == kCR;
    return static_cast<uint16_t>(start - (pair ? 2 : 1));
  }
  std::string Text(uint32_t start, uint32_t end) const {
    std::string text;
    for (uint32_t o = start; o < end; ++o) text += static_cast<char>(At(o));
    return ExpandTabs(text);
  }

 private:
  const uint8_t* bytes_;
  uint32_t head_, size_, count_;
};

// --- the viewer; B is the separator row, the text area rows 2 to B - 1, columns 2 to 79

uint8_t Bottom() { return static_cast<uint8_t>(SeparatorRow - 1); }
uint8_t Rows() { return static_cast<uint8_t>(SeparatorRow - 2); }

void WriteTitle() {
  CurrentAttr = static_cast<uint8_t>(Status1Attr);
  GotoColRow(1, 1);
  PutTextAtCursor(kTitle);
  CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
}

// A line wider than the text area is cut at column 79.
void ShowLine(uint8_t row, const std::string& text) {
  GotoColRow(2, row);
  PutTextAtCursor(text.substr(0, kLineWidth));
}

void ClearTextArea() {
  OutputWindow(2, 2, 79, Bottom());
  ClearWindow();
}

// The text area moved by one row through the video BIOS, the new row blank.
void ScrollTextArea(bool down) {
  const uint8_t attr = static_cast<uint8_t>(ReceiveAttr);
  const uint8_t last = static_cast<uint8_t>(Bottom() - 1);  // 0-based, as the BIOS counts
  if (down)
    pc::bios::ScrollDown(1, attr, 1, 1, last, 78);
  else
    pc::bios::ScrollUp(1, attr, 1, 1, last, 78);
}

// Rows from `row` upwards get the lines above the top line, as far as the buffer goes.
void FillUpwards(int row) {
  for (; row >= 2 && S.TopReader != 0; --row) {
    ShowLine(static_cast<uint8_t>(row), ReadLineBack());
    ++S.ShownLines;
  }
}

// The top or bottom message on row 1. Keys typed meanwhile are thrown away; the last of them
// is given back, so that Esc or Alt-E typed during the message closes the viewer.
uint8_t EdgeMessage(const char* pattern, const std::string& text) {
  const uint8_t last_row = LastRow;
  LastRow = 1;
  PlaySignal(pattern);
  ShowError(text, 'n');
  WriteTitle();
  uint8_t code = 0;
  while (pc::KeyPressed()) code = pc::ReadKey();
  LastRow = last_row;
  CursorOff();
  CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
  return code;
}

uint8_t TopMessage() { return EdgeMessage("S", "Top of Scrollback buffer!"); }
uint8_t BottomMessage() { return EdgeMessage("SPPP", "Bottom of the Scrollback buffer!"); }

void FirstPage() {
  Lines lines;
  S.BottomReader = S.Count;
  S.TopReader = lines.Start(S.Count);
  ShowLine(Bottom(), lines.Text(S.TopReader, S.Count));
  S.ShownLines = 1;
  FillUpwards(Bottom() - 1);
}

// Each move returns the key code a message left behind (0 when none).

// One line up or down: the text area moves by a row and the new line comes in at the edge it
// left; once every row holds a line, the line at the other edge leaves the screen.
uint8_t LineMove(bool up) {
  if (up && S.TopReader == 0) return TopMessage();
  if (!up && S.BottomReader == S.Count) return BottomMessage();
  const std::string line = up ? ReadLineBack() : ReadLineForward();
  ScrollTextArea(up);
  ShowLine(up ? 2 : Bottom(), line);
  if (S.ShownLines < Rows()) {
    ++S.ShownLines;
    return 0;
  }
  Lines lines;
  if (up)
    S.BottomReader = lines.PreviousEnd(lines.Start(S.BottomReader));
  else
    S.TopReader = lines.Next(lines.End(S.TopReader));
  return 0;
}

// A page move shows the lines next to the screen's, as many as fit; rows left over at either
// end of the buffer stay empty.
uint8_t PageUp() {
  if (S.TopReader == 0) return TopMessage();
  S.BottomReader = Lines().PreviousEnd(S.TopReader);
  S.ShownLines = 0;
  ClearTextArea();
  FillUpwards(Bottom());
  return S.TopReader == 0 ? TopMessage() : 0;
}

uint8_t PageDown() {
  if (S.BottomReader == S.Count) return BottomMessage();
  S.TopReader = Lines().Next(S.BottomReader);
  S.ShownLines = 0;
  ClearTextArea();
  for (int row = 2; row <= Bottom() && S.BottomReader != S.Count; ++row) {
    ShowLine(static_cast<uint8_t>(row), ReadLineForward());
    ++S.ShownLines;
  }
  return S.BottomReader == S.Count ? BottomMessage() : 0;
}

// Alt-F: closes an open receive file, or writes the whole buffer to a new one. The soft
// breaks are the buffer's own: the file gets exactly the bytes received.
void SaveBuffer() {
  if (ReceiveFileIsOpen) {
    CloseReceiveFile();
    WriteTitle();
  } else {
    OpenReceiveFile();
    ShowError("Please wait", 'n');
    Lines lines;
    for (uint32_t o = 0; o < S.Count && ReceiveFileIsOpen; ++o) {
      uint8_t b = lines.At(o);
      if (b != kSoftBreak) WriteReceiveFile(b);
    }
    WriteTitle();
    CloseReceiveFile();
  }
  CursorOff();
  CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
}

}  // namespace

void ScrollbackAlloc() {
  S.Head = S.Tail = 1;
  S.Count = 0;
  S.Column = 0;
  S.Segment = 0;
  for (;;) {
    uint16_t segment = 0, largest = 0;
    if (pc::dos::AllocMem(static_cast<uint16_t>(Size() / 16 + 1), segment, largest) == 0) {
      S.Segment = segment;
      return;
    }
    if (Size() < kLowestFallback || largest == 0) {
      Size() = 0;
      return;
    }
    Size() = static_cast<uint16_t>((largest - 1) * 16);
  }
}

void ScrollbackFree() {
  if (S.Segment) pc::dos::FreeMem(S.Segment);
  S.Segment = 0;
  S.Head = S.Tail = 1;
  S.Count = 0;
}

void ScrollbackStore(uint8_t b) {
  if (b < 4 || Size() == 0) return;
  uint8_t* bytes = Bytes();
  if (!bytes) return;
  if (S.Count == 0) S.Column = 0;
  if ((b == kBackspace || b == kDelete) && S.Count > 0) {
    TakeBack(bytes);
    return;
  }
  Put(bytes, b);
  S.Column = b == kCR || b == kLF ? 0 : static_cast<uint8_t>(S.Column + 1);
  if (S.Column == kLineWidth) {
    S.Column = 0;
    Put(bytes, kSoftBreak);
  }
}

std::string ReadLineBack() {
  if (S.TopReader == 0) return "";
  Lines lines;
  const uint16_t end = lines.PreviousEnd(S.TopReader);
  S.TopReader = lines.Start(end);
  return lines.Text(S.TopReader, end);
}

std::string ReadLineForward() {
  if (S.BottomReader == S.Count) return "";
  Lines lines;
  const uint16_t start = lines.Next(S.BottomReader);
  S.BottomReader = lines.End(start);
  return lines.Text(start, S.BottomReader);
}

void ScrollbackView() {
  CursorOff();
  if (Size() == 0 || S.Count == 0 || !Bytes()) return;
  if (SeparatorRow < 3 || SeparatorRow > LastRow) return;  // no text area to show it in
  const uint8_t col = WhereCol(), row = WhereRow();
  const uint8_t top_row = TopRow, last_row = LastRow;
  const uint8_t b = SeparatorRow;
  SaveArea(1, 1, 1, 80, b);
  TopRow = 2;
  LastRow = b;
  WriteTitle();
  ClearTextArea();
  FirstPage();

  for (uint8_t code = 0; code != kEscape && code != kAltE;) {
    code = pc::ReadKey();
    switch (code) {
      case kUp: code = LineMove(true); break;
      case kDown: code = LineMove(false); break;
      case kPageUp: code = PageUp(); break;
      case kPageDown: code = PageDown(); break;
      case kSave:
        SaveBuffer();
        code = 0;
        break;
      default: break;
    }
  }

  RestoreArea(1, 1, 1, 80, b);
  TopRow = top_row;
  LastRow = last_row;
  DrawStatusLine();
  GotoColRow(col, row);
  CursorOn();
  CurrentAttr = StreamAttr;
}

void ScrollbackGlobals(pc::GlobalState& each) {
  each(Scrollback);
}

}  // namespace koba
