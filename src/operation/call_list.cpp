// The call list KOBA.CAL: loaded at every controller set-up, chosen from with Alt-F5.
#include "operation/call_list.h"

#include <algorithm>
#include <vector>

#include "operation/calling.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/state.h"
#include "screen/line_input.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

std::string CallList[10];
uint8_t CallListCount = 0;
bool CallListPresent = false;

namespace {

constexpr size_t kCallLength = 8;  // only the first 8 characters of a line are taken
constexpr uint8_t kSlots = 9;      // slots filled
constexpr uint8_t kEscape = 27, kCtrlZ = 26, kCR = 13, kLF = 10;

// The whole file up to its Ctrl-Z; false when it cannot be opened.
bool ReadCallFile(std::string& data) {
  pc::dos::Handle h;
  if (pc::dos::Open(pc::dos::NameInAnyCase("KOBA.CAL"), pc::dos::Mode::kRead, h) != 0) return false;
  char buffer[512];
  uint32_t got = 0;
  while (pc::dos::Read(h, buffer, sizeof buffer, got) == 0 && got > 0) data.append(buffer, got);
  pc::dos::Close(h);
  size_t end = data.find(static_cast<char>(kCtrlZ));
  if (end != std::string::npos) data.resize(end);
  return true;
}

}  // namespace

// Every line is listed (up to nine), except that a final empty line is not, so that a file
// whose last call ends with its line end lists that call and a file written for the old rule,
// which never listed its last line, lists the same calls as before. A line ends at CR LF, at
// CR or at LF alone (a Linux editor's).
void LoadCallList() {
  for (std::string& slot : CallList) slot.clear();
  CallListCount = 0;
  std::string data;
  if (!ReadCallFile(data)) return;

  // As a DOS text reader reads it: an empty file is one empty line, and the line end of the
  // last line opens no further one.
  std::vector<std::string> lines;
  size_t at = 0;
  do {
    const size_t end = data.find_first_of("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(data.substr(at));
      break;
    }
    lines.push_back(data.substr(at, end - at));
    at = end + (data[end] == kCR && end + 1 < data.size() && data[end + 1] == kLF ? 2 : 1);
  } while (at < data.size());
  if (lines.back().empty()) lines.pop_back();

  CallListCount = static_cast<uint8_t>(std::min<size_t>(lines.size(), kSlots));
  // A call goes to the controller inside its command: a control character or a DEL in the
  // file (an ESC above all, which would start a command of its own) is left out.
  for (uint8_t i = 0; i < CallListCount; ++i) CallList[i] = TextChars(lines[i]).substr(0, kCallLength);
  CallListPresent = true;
}

// A call from the list keeps the rules of a typed call: refused in the states in which F5
// refuses, listening ended first, a SelCall of 4 characters in AMTOR.
void ChooseFromCallList() {
  if (!ReadyToCall()) return;
  if (!CallListPresent) return ShowError("Call list NOT  FOUND on disk");
  SaveArea(4, 30, 3, 50, 16);
  CurrentAttr = static_cast<uint8_t>(InputAttr);
  DrawFrame(30, 3, 50, 16);
  for (uint8_t i = 1; i <= CallListCount; ++i) {
    GotoColRow(31, static_cast<uint8_t>(3 + i));
    WriteText("  " + NumText(i) + "   " + CallList[i - 1]);
  }
  GotoColRow(32, 15);
  WriteText("Number or ESC ? ");
  // A digit that names no listed entry or an empty one, 0, and any other key are ignored.
  for (;;) {
    uint8_t key = pc::ReadKey();
    if (key == 0) {
      pc::ReadKey();  // the scan code of an extended key
      continue;
    }
    if (key == kEscape || key == ' ') break;
    if (key < '1' || key > '0' + CallListCount || CallList[key - '1'].empty()) continue;
    InputLine = CallList[key - '1'];
    RestoreArea(4, 30, 3, 50, 16);
    if (SelCallRefused(InputLine)) return;
    return PlaceCall(InputLine);
  }
  RestoreArea(4, 30, 3, 50, 16);
}

void CallListGlobals(pc::GlobalState& each) {
  each(CallList);
  each(CallListCount);
  each(CallListPresent);
}

}  // namespace koba
