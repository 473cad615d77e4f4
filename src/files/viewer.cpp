// The file viewer and its find.
#include "files/viewer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "files/file_picker.h"
#include "files/receive_file.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/state.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

bool ViewerOpen = false;
bool ViewerAtEnd = false;

namespace {

constexpr uint8_t kLF = 10, kCR = 13, kEsc = 27;
constexpr uint8_t kPageDown = 81, kDown = 80, kHome = 71, kAltF = 33, kAltE = 18, kAltA = 30;
constexpr size_t kMaxLine = 255;
constexpr uint8_t kAreaLeft = 2, kAreaRight = 79, kAreaTop = 2;
constexpr size_t kAreaWidth = kAreaRight - kAreaLeft + 1;
constexpr uint32_t kBlockSize = 64 * 1024;

uint8_t Attr(uint16_t attr) { return static_cast<uint8_t>(attr); }
uint8_t AreaBottom() { return static_cast<uint8_t>(LastRow - 2); }

ViewMode Mode = ViewMode::File;
std::string Name;  // the full path once the file is open

// The viewed file, read in blocks and handed out line by line.
struct ViewedFile {
  pc::dos::Handle handle = -1;
  std::vector<uint8_t> block;
  uint32_t pos = 0, len = 0;
  bool error = false;
  // A line read for a page it did not fit on; it opens the next page.
  bool held = false;
  std::string held_line;
  // The first 255 characters of a longer line, while the rest of it is being skipped.
  bool skipping = false;
  std::string partial;
} Viewed;

bool OpenViewed(const std::string& name) {
  Viewed.pos = Viewed.len = 0;
  Viewed.error = false;
  Viewed.held = Viewed.skipping = false;
  Viewed.block.resize(kBlockSize);
  return pc::dos::Open(name, pc::dos::Mode::kRead, Viewed.handle) == 0;
}

void CloseViewed() {
  pc::dos::Close(Viewed.handle);
  Viewed.handle = -1;
}

bool Rewind() {
  Viewed.pos = Viewed.len = 0;
  Viewed.held = Viewed.skipping = false;
  Viewed.error = pc::dos::Seek(Viewed.handle, 0) != 0;
  return !Viewed.error;
}

// True while bytes are left; reads the next block when the current one is used up.
bool BytesLeft() {
  if (Viewed.pos < Viewed.len) return true;
  if (Viewed.error) return false;
  Viewed.pos = 0;
  if (pc::dos::Read(Viewed.handle, Viewed.block.data(), kBlockSize, Viewed.len) != 0) {
    Viewed.error = true;
    Viewed.len = 0;
  }
  return Viewed.len > 0;
}

bool AtEnd() { return !Viewed.held && !Viewed.skipping && !BytesLeft(); }

// Each byte as the find compares it: a to z in capitals, every other byte as it is.
constexpr std::array<uint8_t, 256> Capitals() {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i)
    t[static_cast<size_t>(i)] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 'a' + 'A' : i);
  return t;
}
constexpr std::array<uint8_t, 256> kCapital = Capitals();

// The first `b` in [from, to), or `to`.
const uint8_t* FindByte(const uint8_t* from, const uint8_t* to, uint8_t b) {
  const void* at = std::memchr(from, b, static_cast<size_t>(to - from));
  return at ? static_cast<const uint8_t*>(at) : to;
}

// The rest of a long line is skipped a block at a time, and the skipping breaks off while a key
// waits, so that a key is taken however long the line runs. True once the line's end (or the
// file's) is reached.
bool SkipRestOfLine() {
  while (BytesLeft()) {
    const uint8_t* block = Viewed.block.data();
    const uint8_t* lf = FindByte(block + Viewed.pos, block + Viewed.len, kLF);
    if (lf != block + Viewed.len) {
      Viewed.pos = static_cast<uint32_t>(lf - block) + 1;
      Viewed.skipping = false;
      return true;
    }
    Viewed.pos = Viewed.len;
    if (pc::KeyPressed()) return false;
  }
  Viewed.skipping = false;
  return true;
}

// One line into `line`: CR and LF are left out, the line ends after an LF, at the end of the
// file or at a read error; beyond 255 characters the rest of the line is skipped. False when a
// key came while the rest was skipped: the next call goes on skipping and then gives the line.
bool ReadViewedLine(std::string& line) {
  if (!Viewed.skipping) {
    line.clear();
    // The block is taken a run at a time: no further than the room left in the line, so that
    // every byte before an LF in the run fits, and without its CRs.
    while (line.size() < kMaxLine && BytesLeft()) {
      const uint8_t* block = Viewed.block.data();
      const uint8_t* from = block + Viewed.pos;
      const uint8_t* to = from + std::min<size_t>(Viewed.len - Viewed.pos, kMaxLine - line.size());
      const uint8_t* lf = FindByte(from, to, kLF);
      for (const uint8_t* p = from; p != lf;) {
        const uint8_t* cr = FindByte(p, lf, kCR);
        line.append(reinterpret_cast<const char*>(p), static_cast<size_t>(cr - p));
        p = cr == lf ? lf : cr + 1;
      }
      Viewed.pos = static_cast<uint32_t>((lf == to ? to : lf + 1) - block);
      if (lf != to) return true;
    }
    if (line.size() < kMaxLine) return true;
    Viewed.skipping = true;
    Viewed.partial = line;
  }
  if (!SkipRestOfLine()) return false;
  line = Viewed.partial;
  return true;
}

// The next line for the page, tabs expanded; false as for ReadViewedLine.
bool NextShownLine(std::string& line) {
  if (Viewed.held) {
    Viewed.held = false;
    line = Viewed.held_line;
    return true;
  }
  if (!ReadViewedLine(line)) return false;
  // A line without a tab is shown as read: it is no longer than the expansion keeps.
  if (line.find('\t') != std::string::npos) line = ExpandTabs(line);
  return true;
}

void DiscardKeys() {
  while (pc::KeyPressed()) pc::ReadKey();
}

// One key code: an extended key gives its scan code.
uint8_t ReadViewerKey() {
  const uint8_t code = pc::ReadKey();
  return code == 0 ? pc::ReadKey() : code;
}

// --- the text area, rows 2 to R - 2 and columns 2 to 79. Other windows and messages move
// the console's window and cursor, so the area keeps its own cursor.

uint8_t AreaCol = kAreaLeft, AreaRow = kAreaTop;
bool AreaFresh = true;  // nothing written since the area was cleared

size_t AreaHeight() { return AreaBottom() - kAreaTop + 1; }

void EnterArea() {
  OutputWindow(kAreaLeft, kAreaTop, kAreaRight, AreaBottom());
  GotoColRow(AreaCol, AreaRow);
}

void LeaveArea() {
  AreaCol = WhereCol();
  AreaRow = WhereRow();
}

void ClearArea() {
  OutputWindow(kAreaLeft, kAreaTop, kAreaRight, AreaBottom());
  ClearWindow();
  AreaFresh = true;
  LeaveArea();
}

size_t RowsOf(const std::string& text) {
  return text.empty() ? 1 : (text.size() + kAreaWidth - 1) / kAreaWidth;
}

// The rows a line can still take on the page without scrolling it.
size_t RowsLeft() { return AreaFresh ? AreaHeight() : AreaBottom() - AreaRow; }

bool PageFull() { return !AreaFresh && AreaRow == AreaBottom(); }

// Writes text at the start of a new row (the first row of a cleared area), continuing on
// further rows and scrolling the area when it runs past the last row. The bytes go into the
// cells as they are, so that a BEL or a backspace in a file shows as its character instead of
// sounding or moving the cursor. A row filled to the right edge keeps the cursor on it, so that
// it makes no empty row of its own.
void PutAreaLine(const std::string& text) {
  EnterArea();
  if (!AreaFresh) WriteText("\r\n");
  size_t at = 0;
  do {
    if (at > 0) WriteText("\r\n");
    const std::string row = text.substr(at, kAreaWidth);
    const uint8_t r = WhereRow();
    if (!row.empty()) {
      uint8_t attr[kAreaWidth];
      std::fill(attr, attr + row.size(), CurrentAttr);
      PutCells(kAreaLeft, static_cast<uint8_t>(kAreaLeft + row.size() - 1), r,
               reinterpret_cast<const uint8_t*>(row.data()), attr);
    }
    GotoColRow(static_cast<uint8_t>(row.size() < kAreaWidth ? kAreaLeft + row.size() : kAreaRight), r);
    at += kAreaWidth;
  } while (at < text.size());
  AreaFresh = false;
  LeaveArea();
}

// While the find lists every match at once it does not wait, so nothing of the area is seen
// before it ends: the rows are kept back, no more than the area holds, and written at the end.
// The area comes out as if every match had scrolled through it.
struct {
  std::deque<std::string> rows;
  size_t count = 0;  // every row kept back, also those scrolled away
} Listing;

void ListAreaLine(const std::string& text) {
  size_t at = 0;
  do {
    Listing.rows.push_back(text.substr(at, kAreaWidth));
    if (Listing.rows.size() > AreaHeight()) Listing.rows.pop_front();
    ++Listing.count;
    at += kAreaWidth;
  } while (at < text.size());
}

void WriteListing() {
  if (Listing.count >= AreaHeight()) ClearArea();
  for (const std::string& row : Listing.rows) PutAreaLine(row);
  Listing.rows.clear();
  Listing.count = 0;
}

void EndMessage(unsigned wait_ms) {
  CurrentAttr = Attr(ErrorAttr);
  PutAreaLine("End of the file: " + Name);
  CurrentAttr = Attr(ReceiveAttr);
  if (wait_ms > 0) pc::Delay(wait_ms);
  DiscardKeys();
  ViewerAtEnd = true;
}

void ReadError() {
  ShowError("READ ERROR in the file " + Name + " !");
  DrawStatusLine();
  ViewerClose();
}

void ShowHelpLine() {
  CurrentAttr = Attr(ReceiveAttr);
  GotoColRow(2, static_cast<uint8_t>(LastRow - 1));
  PutTextAtCursor("File-Viewer PageDown=Next page    \x19=Next Line    HOME=Start of file  ALT-E=End");
}

// The file is open: the help line and the first page, on a text area the page clears.
bool ShowFirstPage() {
  ShowHelpLine();
  ViewerOpen = true;
  ViewerAtEnd = false;
  return ViewerPage();
}

// The screen from before the viewer around the text area and the help line, which the first
// page covers whole: the top row, the bottom row, and columns 1 and 80 between them.
void RestoreAroundArea() {
  const uint8_t help_row = static_cast<uint8_t>(LastRow - 1);
  RestoreArea(2, 1, 1, 80, 1);
  RestoreArea(2, 1, kAreaTop, 1, help_row);
  RestoreArea(2, 80, kAreaTop, 80, help_row);
  RestoreArea(2, 1, LastRow, 80, LastRow);
}

void NotFound(const std::string& name) { ShowError("Error: File: " + name + " NOT FOUND !!"); }

}  // namespace

bool ViewerPage() {
  if (!ViewerOpen) return true;
  if (ViewerAtEnd) return false;
  CurrentAttr = Attr(InputAttr);
  ClearArea();
  while (!AtEnd() && !Viewed.error) {
    std::string line;
    if (!NextShownLine(line)) return true;  // the key that came is taken first
    // A line that would scroll the page's first rows away unseen opens the next page instead.
    if (RowsOf(line) > RowsLeft()) {
      Viewed.held = true;
      Viewed.held_line = line;
      break;
    }
    PutAreaLine(line);
    if (PageFull()) break;
  }
  if (Viewed.error) {
    ReadError();
    return false;
  }
  // The end message needs a row of its own; on a full page it comes with the next one.
  if (AtEnd() && !PageFull()) EndMessage(500);
  return true;
}

bool ViewerLine() {
  if (!ViewerOpen) return true;
  if (ViewerAtEnd) return false;
  CurrentAttr = Attr(InputAttr);
  if (!AtEnd()) {
    std::string line;
    if (!NextShownLine(line)) return true;  // the key that came is taken first
    PutAreaLine(line);
  }
  if (Viewed.error) {
    ReadError();
    return false;
  }
  if (AtEnd()) EndMessage(2000);
  return true;
}

bool ViewerRestart() {
  const bool was_open = ViewerOpen;
  if (was_open) {
    CloseViewed();
    CurrentAttr = Attr(ReceiveAttr);
    ViewerOpen = false;
  }
  ViewerAtEnd = false;
  if (!OpenViewed(Name)) {
    // The main screen is back: the viewer is left, as after a read error, so that no key goes
    // to a viewer that is not seen.
    if (was_open) RestoreArea(2, 1, 1, 80, LastRow);
    if (!RefuseNotAFile(Name)) NotFound(Name);
    return false;
  }
  // Nothing is seen between the screen put back and the first page drawn over it, so only
  // what the page leaves uncovered is put back.
  if (was_open) RestoreAroundArea();
  return ShowFirstPage();
}

void ViewerClose() {
  if (!ViewerOpen) return;
  CloseViewed();
  CurrentAttr = Attr(ReceiveAttr);
  RestoreArea(2, 1, 1, 80, LastRow);
  ViewerOpen = false;
}

bool ViewerFind() {
  if (!ViewerOpen) return true;
  const uint8_t r = static_cast<uint8_t>(LastRow / 3);
  WriteAt(2, static_cast<uint8_t>(LastRow - 1), Attr(InputAttr), std::string(kAreaWidth, ' '));
  const uint8_t old_col = WhereCol();
  const uint8_t old_row = WhereRow();
  CurrentAttr = Attr(Status1Attr);
  SaveArea(5, 20, r, 60, static_cast<uint8_t>(r + 2));
  DrawFrame(20, r, 60, static_cast<uint8_t>(r + 2));
  WriteText(" Seek for:");
  WriteText("  >");
  InputLine = ReadLine();
  if (InputLine.empty()) {
    CurrentAttr = Attr(ReceiveAttr);
    RestoreArea(5, 20, r, 60, static_cast<uint8_t>(r + 2));
    GotoColRow(old_col, old_row);
    return true;
  }
  RestoreArea(5, 20, r, 60, static_cast<uint8_t>(r + 2));
  CurrentAttr = Attr(InputAttr);
  ClearArea();
  WriteAt(38, LastRow, Attr(ErrorAttr), " Alt-A=All ");

  bool all = false;
  if (Rewind()) {
    while (!AtEnd() && !Viewed.error) {
      std::string line;
      // A key that came during a long line: Esc ends the find and the viewer, as while the
      // find waits; any other key lets it go on.
      if (!ReadViewedLine(line)) {
        if (ReadViewerKey() == kEsc) return false;
        continue;
      }
      for (char& c : line) c = static_cast<char>(kCapital[static_cast<uint8_t>(c)]);
      if (line.find(InputLine) == std::string::npos) continue;
      CurrentAttr = Attr(InputAttr);
      if (all) {
        ListAreaLine(line);
        continue;
      }
      PutAreaLine(line);
      const uint8_t code = ReadViewerKey();
      if (code == kEsc) return false;
      all = code == kAltA;
    }
  }
  WriteListing();
  WriteAt(38, LastRow, Attr(ErrorAttr), " ALT-F=Find");
  if (Viewed.error) {
    ReadError();
    return false;
  }
  EndMessage(0);
  return true;
}

void ViewFile(ViewMode mode) {
  std::string name;
  if (mode == ViewMode::Logbook) {
    name = pc::dos::NameInAnyCase("KOBA.LOG");
  } else {
    if (ReceiveFileIsOpen) CloseReceiveFile();
    PickFile(" FileViewer ");
    if (InputLine.empty()) return;
    name = InputLine;
  }
  Mode = mode;
  ViewerAtEnd = false;
  if (!OpenViewed(name)) {
    if (!RefuseNotAFile(name)) NotFound(name);
    return;
  }
  Name = pc::dos::FExpand(name);
  SaveArea(2, 1, 1, 80, LastRow);

  bool stay = ShowFirstPage();
  while (stay) {
    switch (ReadViewerKey()) {
      case kPageDown: stay = ViewerPage(); break;
      case kDown: stay = ViewerLine(); break;
      case kHome: stay = ViewerRestart(); break;
      case kAltF:
        if (Mode == ViewMode::Logbook) stay = ViewerFind();
        break;
      case kAltE:
      case kEsc: stay = false; break;
      default: break;
    }
  }
  ViewerClose();
  DrawStatusLine();
}

void ViewerGlobals(pc::GlobalState& each) {
  each(ViewerOpen);
  each(ViewerAtEnd);
  each(Mode);
  each(Name);
  each(Viewed);
  each(AreaCol);
  each(AreaRow);
  each(AreaFresh);
  each(Listing);
}

}  // namespace koba
