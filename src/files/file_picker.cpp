// The file picker: directory listing in the designed order, pages of ten entries, the pointer
// keys, changing into directories, and the way back to the start directory.
#include "files/file_picker.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/main_loop.h"
#include "pc/dos.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

namespace {

constexpr size_t kMaxEntries = 255;  // the entry count is 8 bits wide
constexpr int kPageSize = 10;
constexpr int kFirstEntryRow = 2, kLastEntryRow = 11;
constexpr int kWindowCols = 51;  // the picker window inside the frame: 51 by 12 cells
constexpr int kNameCols = 12;
constexpr int kHelpCol = 30;
constexpr uint8_t kEnter = 13, kEsc = 27;
constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanPgUp = 0x49, kScanPgDn = 0x51;
constexpr uint8_t kArrowUp = 30, kArrowDown = 31, kArrowRight = 16;
constexpr uint8_t kYellow = 14, kWhite = 15;
constexpr char kCutMark = '~';
const std::string kDirType = "<DIR>";

struct Entry {
  std::string name;  // the real name, however long
  bool directory;
  pc::FileKind kind;
};

// The type column: directories, and what is listed but cannot be chosen as a file.
std::string TypeText(const Entry& e) {
  switch (e.kind) {
    case pc::FileKind::kDirectory: return kDirType;
    case pc::FileKind::kFifo: return "<FIFO>";
    case pc::FileKind::kSocket: return "<SOCK>";
    case pc::FileKind::kCharDevice:
    case pc::FileKind::kBlockDevice: return "<DEV>";
    case pc::FileKind::kRegular: break;
  }
  return "";
}

struct Picker {
  std::string title;
  uint8_t top = 0;  // the frame's top row; the picker window starts one row below
  std::vector<Entry> entries;  // at most kMaxEntries, in the designed order
  size_t listable = 0;         // entries the directory holds, beyond kMaxEntries too
  int first = 1, last = kPageSize;
  int pointer = kFirstEntryRow;
};

// Writes text at a column and row of the picker window, cut at its right edge.
void Put(const Picker& p, int col, int row, uint8_t attr, const std::string& text) {
  for (size_t i = 0; i < text.size() && col + static_cast<int>(i) <= kWindowCols; ++i) {
    PutCell(static_cast<uint8_t>(14 + col + i), static_cast<uint8_t>(p.top + row),
            static_cast<uint8_t>(text[i]), attr);
  }
}

void ClearPickerWindow(const Picker& p) {
  OutputWindow(15, static_cast<uint8_t>(p.top + 1), 65, static_cast<uint8_t>(p.top + 12));
  ClearWindow();
}

// The directory text: the full path, cut at its start to fit the window's width.
std::string DirectoryText() {
  std::string dir = pc::dos::GetDir();
  if (dir.size() <= static_cast<size_t>(kWindowCols)) return dir;
  return "..." + dir.substr(dir.size() - (kWindowCols - 3));
}

std::string ShownName(const std::string& name) {
  if (name.size() <= static_cast<size_t>(kNameCols)) return name;
  return name.substr(0, kNameCols - 1) + kCutMark;
}

// By name, byte-wise; then each plain file swaps places with the first directory after it, as
// designed, which leaves the plain files not always in name order.
void SortEntries(std::vector<Entry>& entries) {
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  // The first directory after a position only moves forward as the positions do.
  size_t next_dir = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].directory) continue;
    next_dir = std::max(next_dir, i + 1);
    while (next_dir < entries.size() && !entries[next_dir].directory) ++next_dir;
    if (next_dir == entries.size()) break;
    std::swap(entries[i], entries[next_dir]);
  }
}

// Lists the current directory without ".", hidden and system entries; a DOS error code when
// the directory cannot be read.
int LoadDirectory(Picker& p) {
  ClearPickerWindow(p);
  p.first = 1;
  p.last = kPageSize;
  p.entries.clear();
  std::vector<Entry> all;
  pc::dos::SearchRec rec;
  int err = pc::dos::FindFirst("*.*", pc::dos::kDirectory | pc::dos::kArchive | pc::dos::kReadOnly,
                               rec);
  for (; err == 0; err = pc::dos::FindNext(rec)) {
    if (rec.name != ".") all.push_back({rec.name, (rec.attr & pc::dos::kDirectory) != 0, rec.kind});
  }
  if (err != 18) return err;
  SortEntries(all);
  p.listable = all.size();
  if (all.size() > kMaxEntries) all.resize(kMaxEntries);
  p.entries = std::move(all);
  return 0;
}

int Count(const Picker& p) { return static_cast<int>(p.entries.size()); }

void DrawPointer(const Picker& p) {
  Put(p, 3, p.pointer, static_cast<uint8_t>((WindowAttr & 0x70) | kYellow),
      std::string(2, static_cast<char>(kArrowRight)));
}

void ErasePointer(const Picker& p) { Put(p, 3, p.pointer, CurrentAttr, "  "); }

void ShowPickerPage(Picker& p) {
  ClearPickerWindow(p);
  Put(p, 1, 1, static_cast<uint8_t>(ErrorAttr), DirectoryText());
  const int shown_last = std::min(p.last, Count(p));
  for (int i = p.first; i <= shown_last; ++i) {
    const Entry& e = p.entries[i - 1];
    std::string name = ShownName(e.name);
    name.resize(kNameCols, ' ');
    Put(p, 1, kFirstEntryRow + i - p.first, CurrentAttr,
        "    " + name + " " + TypeText(e));
  }
  const int next_row = kFirstEntryRow + shown_last - p.first + 1;
  if (Count(p) > p.last) {
    Put(p, 1, next_row, CurrentAttr, std::string(" ") + static_cast<char>(kArrowDown) + " More (PgDn)");
  } else if (p.listable > p.entries.size()) {
    Put(p, 1, next_row, CurrentAttr,
        " Only " + NumText(Count(p)) + " of " + NumText(static_cast<long>(p.listable)) + " listed");
  }
  Put(p, kHelpCol, 2, static_cast<uint8_t>(ErrorAttr), p.title);
  Put(p, kHelpCol, 4, CurrentAttr, "Use the keys:");
  Put(p, kHelpCol, 6, CurrentAttr, "Up,Down  and ");
  Put(p, kHelpCol, 7, CurrentAttr, "PgUp en PgDn.");
  Put(p, kHelpCol, 9, CurrentAttr, "Return to select.");
  Put(p, kHelpCol, 11, CurrentAttr, "Ecs to Exit.");
  if (p.first > 1) Put(p, 2, kFirstEntryRow, CurrentAttr, std::string(1, static_cast<char>(kArrowUp)));
  CursorOff();
  p.pointer = kFirstEntryRow;
  DrawPointer(p);
  CurrentAttr = static_cast<uint8_t>((CurrentAttr & 0x70) | kWhite);
}

// The row of the last entry that the pointer may reach on this page.
int LowestPointerRow(const Picker& p) {
  if (Count(p) > p.last) return kLastEntryRow;
  return kFirstEntryRow + std::max(Count(p) - p.first, 0);
}

// Enter on a directory: changes into it and lists it. A directory that cannot be entered or
// read leaves the picker in the directory it was in, with a message, listed again (the entry
// may have gone).
void EnterDirectory(Picker& p, const std::string& name) {
  const std::string from = pc::dos::GetDir();
  int err = pc::dos::ChDir(name);
  if (err == 0) err = LoadDirectory(p);
  if (err != 0) {
    const uint8_t attr = CurrentAttr;
    ShowError(" Error :  Directory " + name + "  NOT accessible ");
    DrawStatusLine();
    CurrentAttr = attr;
    pc::dos::ChDir(from);
    LoadDirectory(p);
  }
  ShowPickerPage(p);
}

}  // namespace

std::string NotAFileKind(const std::string& name) {
  pc::FileKind kind = pc::FileKind::kRegular;
  if (pc::dos::GetFileKind(name, kind) != 0) return "";
  switch (kind) {
    case pc::FileKind::kFifo: return "a FIFO (named pipe)";
    case pc::FileKind::kSocket: return "a socket";
    case pc::FileKind::kCharDevice: return "a character device";
    case pc::FileKind::kBlockDevice: return "a block device";
    case pc::FileKind::kRegular:
    case pc::FileKind::kDirectory: break;
  }
  return "";
}

bool RefuseNotAFile(const std::string& name) {
  const std::string kind = NotAFileKind(name);
  if (kind.empty()) return false;
  ShowError("Error: " + name + " is " + kind + ", not a file !!");
  return true;
}

void PickFile(const std::string& title) {
  InputLine.clear();
  Picker p;
  p.title = title;
  p.top = static_cast<uint8_t>(LastRow / 3);
  const std::string start = pc::dos::GetDir();

  CurrentAttr = static_cast<uint8_t>(WindowAttr);
  SaveArea(2, 1, p.top, 80, static_cast<uint8_t>(p.top + 15));
  DrawFrame(14, p.top, 66, static_cast<uint8_t>(p.top + 13));
  LoadDirectory(p);
  ShowPickerPage(p);

  for (;;) {
    ReadWindowKey();
    if (KeyChar == kEsc) break;
    if (KeyChar == kEnter) {
      const int marked = p.pointer - kFirstEntryRow + p.first;
      if (marked > Count(p)) continue;  // an empty row
      const Entry& e = p.entries[marked - 1];
      if (e.directory) {
        EnterDirectory(p, e.name);
        continue;
      }
      const uint8_t attr = CurrentAttr;
      if (RefuseNotAFile(e.name)) {
        DrawStatusLine();
        CurrentAttr = attr;
        CursorOff();
        continue;
      }
      const std::string dir = pc::dos::GetDir();
      InputLine = dir + (dir.back() == '/' ? "" : "/") + e.name;
      break;
    }
    if (KeyChar != 0) continue;
    switch (KeyScan) {
      case kScanUp:
        ErasePointer(p);
        p.pointer = std::max(p.pointer - 1, kFirstEntryRow);
        DrawPointer(p);
        break;
      case kScanDown:
        ErasePointer(p);
        p.pointer = std::min(p.pointer + 1, LowestPointerRow(p));
        DrawPointer(p);
        break;
      case kScanPgUp:
        if (p.first != 1) {
          p.first = std::max(p.first - kPageSize, 1);
          p.last = p.first + kPageSize - 1;
          ShowPickerPage(p);
        }
        break;
      case kScanPgDn:
        if (Count(p) > p.last) {
          p.first = p.last + 1;
          p.last = std::min(p.last + kPageSize, Count(p));
          ShowPickerPage(p);
        }
        break;
      default:
        break;
    }
  }

  RestoreArea(2, 1, p.top, 80, static_cast<uint8_t>(p.top + 15));
  pc::dos::ChDir(start);
}

}  // namespace koba
