// KOBA.INI: the 39 lines of the settings record, read at start-up and written by Save.
#include "config/ini_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "pc/dos.h"
#include "screen/bell_morse.h"
#include "screen/line_input.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

namespace {

constexpr uint8_t kCr = 13, kLf = 10, kCtrlZ = 26;
constexpr size_t kMaxText = 255;
constexpr size_t kEditorPathLine = 35;

enum class Encoding { kNumber, kPort, kCharacter, kText, kReal };

// One line of the file and the field it holds: an 8- or 16-bit number, a character or a text.
struct IniLine {
  Encoding encoding;
  uint8_t* byte = nullptr;
  uint16_t* word = nullptr;
  char* character = nullptr;
  std::string* text = nullptr;
  size_t length = kMaxText;  // a text field's length
};

IniLine Number(uint8_t& f) { return {Encoding::kNumber, &f}; }
IniLine Number(uint16_t& f) { return {Encoding::kNumber, nullptr, &f}; }
IniLine Port(uint16_t& f) { return {Encoding::kPort, nullptr, &f}; }
IniLine Real(uint16_t& f) { return {Encoding::kReal, nullptr, &f}; }
IniLine Character(char& f) { return {Encoding::kCharacter, nullptr, nullptr, &f}; }
IniLine Text(std::string& f, size_t length = kMaxText) {
  return {Encoding::kText, nullptr, nullptr, nullptr, &f, length};
}

// The 39 lines in the order of the file.
std::vector<IniLine> Lines() {
  SettingsRecord& s = Settings;
  return {Number(s.ComPort),      Number(s.BaudRate),     Number(s.WordLength),
          Character(s.Parity),    Number(s.StopBits),     Port(s.ComBase[0]),
          Number(s.ComIrq[0]),    Port(s.ComBase[1]),     Number(s.ComIrq[1]),
          Port(s.ComBase[2]),     Number(s.ComIrq[2]),    Port(s.ComBase[3]),
          Number(s.ComIrq[3]),    Character(s.VideoOutput), Character(s.CgaSnow),
          Number(s.LineLength),   Number(s.TxWindowRows), Character(s.VgaMode),
          Number(s.DisplayTime),  Number(s.CharDelay),    Number(s.LineDelay),
          Number(s.BlankTime),    Real(s.ScrollbackSize), Character(s.SignalKind),
          Number(s.SignalFrequency), Number(s.ReceiveAttr), Number(s.TransmitAttr),
          Number(s.BorderAttr),   Number(s.ErrorAttr),    Number(s.Status1Attr),
          Number(s.Status2Attr),  Number(s.InputAttr),    Number(s.DelayedAttr),
          Number(s.BlinkAttr),    Text(s.EditorPath),     Text(s.AutoAnswerBack, 3),
          Text(s.DiskLog, 3),     Text(s.MyCall, OwnCallLength), Text(s.MySelCall)};
}

// --- reading

// The file's data line by line, as a DOS text file: it ends at its last byte or at the first
// Ctrl-Z; a line ends with CR LF, LF alone (as a Linux editor writes it) or CR alone. Of a
// line only its first 255 characters are kept, however long it is.
class TextReader {
 public:
  // Reads up to `count` bytes into `buffer`, `got` of them; false on a read error.
  using Source = std::function<bool(uint8_t* buffer, uint32_t count, uint32_t& got)>;
  explicit TextReader(Source source) : source_(std::move(source)) {}

  // False at the end of the data or on a read error.
  bool ReadLine(std::string& line) {
    line.clear();
    if (Peek() < 0) return false;
    for (;;) {
      int c = Peek();
      if (c < 0) break;
      ++pos_;
      if (c == kLf) break;
      if (c == kCr) {
        if (Peek() == kLf) ++pos_;
        break;
      }
      if (line.size() < kMaxText) line += static_cast<char>(c);
    }
    return !failed_;
  }

 private:
  int Peek() {
    if (pos_ == got_) {
      if (ended_) return -1;
      pos_ = 0;
      if (!source_(buffer_, sizeof buffer_, got_)) {
        failed_ = true;
        got_ = 0;
      }
      if (got_ == 0) {
        ended_ = true;
        return -1;
      }
    }
    if (buffer_[pos_] == kCtrlZ) {
      ended_ = true;
      got_ = pos_;
      return -1;
    }
    return buffer_[pos_];
  }

  Source source_;
  uint8_t buffer_[512];
  uint32_t got_ = 0, pos_ = 0;
  bool ended_ = false, failed_ = false;
};

size_t SkipBlanks(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  return i;
}

// A whole number: blanks, an optional sign, decimal digits or "$" and hexadecimal digits;
// whatever follows the digits is skipped. At most 32 bits of magnitude.
bool ParseNumber(const std::string& line, int64_t& value) {
  size_t i = SkipBlanks(line);
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  int base = 10;
  if (i < line.size() && line[i] == '$') {
    base = 16;
    ++i;
  }
  uint64_t magnitude = 0;
  const char* first = line.data() + i;
  auto [end, error] = std::from_chars(first, line.data() + line.size(), magnitude, base);
  if (error != std::errc() || end == first || magnitude > UINT32_MAX) return false;
  value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

// A real number in any decimal notation, truncated to an integer; whatever follows is skipped.
bool ParseReal(const std::string& line, int64_t& value) {
  size_t i = SkipBlanks(line);
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  if (i >= line.size() || !(std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '.'))
    return false;
  double real = 0;
  const char* first = line.data() + i;
  auto [end, error] = std::from_chars(first, line.data() + line.size(), real);
  if (error != std::errc() || !std::isfinite(real) || real >= 4294967296.0) return false;
  value = static_cast<int64_t>(std::trunc(real));
  if (negative) value = -value;
  return true;
}

// Stores the line's value in its field; false when the line cannot be read as its encoding.
bool Store(const IniLine& l, const std::string& line) {
  int64_t value = 0;
  switch (l.encoding) {
    case Encoding::kNumber:
    case Encoding::kPort:
    case Encoding::kReal: {
      bool ok = l.encoding == Encoding::kReal ? ParseReal(line, value) : ParseNumber(line, value);
      if (!ok) return false;
      // A field keeps the low bits of what the line holds.
      if (l.byte) *l.byte = static_cast<uint8_t>(value & 0xFF);
      if (l.word) *l.word = static_cast<uint16_t>(value & 0xFFFF);
      return true;
    }
    case Encoding::kCharacter:
      *l.character = line.empty() ? '\0' : line[0];
      return true;
    case Encoding::kText: {
      // The calls and the answer-back go to the controller inside its commands, where a
      // control character (an ESC above all) would start a command of its own: a text keeps
      // none, nor a DEL, as the prompts take none.
      *l.text = TextChars(line).substr(0, l.length);
      return true;
    }
  }
  return false;
}

// --- writing

// " 3.2768000000E+04": a blank, the mantissa with ten decimals, and the exponent. Written in
// the C library's C-locale form whatever the locale of the user (a decimal comma would make a
// line that no reader takes for the number).
std::string RealText(uint16_t value) {
  char text[32];
  auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<double>(value),
                                    std::chars_format::scientific, 10);
  std::string real = error == std::errc() ? std::string(text, end) : "0.0000000000e+00";
  for (char& c : real)
    if (c == 'e') c = 'E';
  return " " + real;
}

std::string LineText(const IniLine& l) {
  switch (l.encoding) {
    case Encoding::kNumber:
      return std::to_string(l.byte ? *l.byte : *l.word);
    case Encoding::kPort:
      return "$" + HexText(*l.word);
    case Encoding::kReal:
      return RealText(*l.word);
    case Encoding::kCharacter:
      return std::string(1, *l.character);
    case Encoding::kText:
      return *l.text;
  }
  return "";
}

void SaveFailed(const std::string& message) {
  PlaySignal("P");
  ShowError(message);
}

}  // namespace

const char* const IniFileName = "KOBA.INI";
const char* const IniNewName = "KOBA.$$$";

namespace {

// The lines of the file into the record, up to the first that cannot be read.
bool StoreLines(TextReader& reader) {
  std::vector<IniLine> lines = Lines();
  bool complete = true;
  std::string line;
  for (size_t n = 1; n <= lines.size(); ++n) {
    if (complete) complete = reader.ReadLine(line) && Store(lines[n - 1], line);
    if (n == kEditorPathLine) Settings.EditorCommand = "/c " + Settings.EditorPath;
  }
  return complete;
}

}  // namespace

bool StoreSettingsText(std::string_view file) {
  size_t at = 0;
  TextReader reader([&](uint8_t* buffer, uint32_t count, uint32_t& got) {
    got = static_cast<uint32_t>(std::min<size_t>(count, file.size() - at));
    std::memcpy(buffer, file.data() + at, got);
    at += got;
    return true;
  });
  return StoreLines(reader);
}

bool ReadSettings() {
  bool complete = false;
  pc::dos::Handle handle;
  if (pc::dos::Open(pc::dos::NameInAnyCase(IniFileName), pc::dos::Mode::kRead, handle) == 0) {
    TextReader reader([handle](uint8_t* buffer, uint32_t count, uint32_t& got) {
      return pc::dos::Read(handle, buffer, count, got) == 0;
    });
    complete = StoreLines(reader);
    pc::dos::Close(handle);
  }
  bool mended = KeepSettingsInRange();
  if (!complete) {
    CursorOff();
    ShowError("No .INI-File. Build in parameters are used !");
    CursorOn();
  } else if (mended) {
    CursorOff();
    ShowError("Values out of range in KOBA.INI. Build in values are used !");
    CursorOn();
  }
  return complete;
}

// The new file is written beside the old one and put in its place only once it is complete and
// on the disk, so that a failed or broken-off save leaves the old KOBA.INI as it was.
void WriteSettings() {
  const std::string target = pc::dos::NameInAnyCase(IniFileName);
  // A KOBA.INI marked read-only, or a directory of that name, is not replaced.
  uint8_t attr = 0;
  bool kept = pc::dos::GetFileAttr(target, attr) == 0 &&
              (attr & (pc::dos::kReadOnly | pc::dos::kDirectory)) != 0;
  pc::dos::Handle handle;
  if (kept || pc::dos::Create(IniNewName, handle) != 0) {
    SaveFailed("ERROR: CFG-File creating!");
    return;
  }
  bool ok = true;
  for (const IniLine& l : Lines()) {
    std::string text = LineText(l) + "\r\n";
    uint32_t written = 0;
    if (pc::dos::Write(handle, text.data(), static_cast<uint32_t>(text.size()), written) != 0 ||
        written != text.size()) {
      ok = false;
      break;
    }
  }
  if (ok && pc::dos::Commit(handle) != 0) ok = false;
  if (pc::dos::Close(handle) != 0) ok = false;
  if (ok && pc::dos::Replace(IniNewName, target) != 0) ok = false;
  CursorOff();
  if (!ok) {
    pc::dos::Erase(IniNewName);
    SaveFailed("ERROR: Writing in CFG-File!");
    return;
  }
  ShowError("The configuration of the programm is saved in koba.ini!", 'n');
}

}  // namespace koba
