// Calling a station: the F5 prompt, the connect command, the partner's call.
#include "operation/calling.h"

#include "link/command_channel.h"
#include "link/controller.h"
#include "link/receive_stream.h"
#include "pc/keyboard.h"
#include "pc/state.h"
#include "screen/line_input.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

std::string LastCall;

namespace {

constexpr uint8_t kReturn = 13, kEscape = 27;
constexpr uint8_t kInputCol = 28, kInputRow = 11;
constexpr size_t kMaxText = 255;

bool DigitOrLetter(uint8_t key) {
  return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}

// The "This call" question under the offered LastCall: Return takes it, Space or Esc none, a
// digit or a letter begins a new call. Any other key, an extended one too, is ignored and the
// question waits on.
std::string ThisCallOrNew() {
  WriteText(LastCall + "  (This call = Return, Space = None)");
  for (;;) {
    uint8_t key = pc::ReadKey();
    if (key == 0) {
      pc::ReadKey();  // the scan code of an extended key
      continue;
    }
    if (key == kReturn) return LastCall;
    if (key == ' ' || key == kEscape) return "";
    if (!DigitOrLetter(key)) continue;
    GotoColRow(kInputCol, kInputRow);
    WriteText(std::string(50, ' '));
    GotoColRow(kInputCol, kInputRow);
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 'a' + 'A');
    WriteText(std::string(1, static_cast<char>(key)));
    std::string call = (static_cast<char>(key) + ReadLine(false, true)).substr(0, kMaxText);
    return call.size() == 1 ? "" : call;  // Esc after the first character cancels too
  }
}

}  // namespace

bool ReadyToCall() {
  if (LinkState == 'C') return false;
  if (OpMode == 'B') {
    ShowError("NOT when RTTY !  Use F7");
    return false;
  }
  Transmitting = false;
  if (LinkState == 'L') {
    SendText(std::string(1, ptc::ESC));
    SendText(ptc::EndListen);
    SendText(std::string(1, ptc::CR));
    LinkState = 'S';
    StatusAskedSinceCommand = false;  // nothing flushes the listen report asked for before
  }
  if (LinkState == 'K' || LinkState == 'U') {
    ShowError("NOT while CONNECT , FEC or Unproto !");
    return false;
  }
  return true;
}

bool SelCallRefused(const std::string& call) {
  if (OpMode != 'A' || call.size() == 4) return false;
  ShowError("SelCall has no 4 Characters !");
  return true;
}

void CallPrompt() {
  const uint8_t col = WhereCol(), row = WhereRow();
  if (!ReadyToCall()) return;

  CurrentAttr = static_cast<uint8_t>(InputAttr);
  SaveArea(2, 10, 10, 70, 14);
  DrawFrame(10, 10, 70, 14);
  GotoColRow(11, kInputRow);
  WriteText(std::string("  Connect to: ") + " > ");
  // The call goes out inside the connect command: no control character is taken into it.
  InputLine = LastCall.empty() ? ReadLine(false, true) : ThisCallOrNew();

  if (OpMode == 'A' && InputLine.size() != 4) {
    SaveArea(3, 10, 10, 70, 14);
    DrawFrame(10, 10, 70, 14);
    SelCallRefused(InputLine);
    RestoreArea(3, 10, 10, 70, 14);
    InputLine.clear();
  }
  if (!InputLine.empty()) {
    RestoreArea(2, 10, 10, 70, 14);
    GotoColRow(col, row);
    PlaceCall(InputLine);
  } else {
    CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
    RestoreArea(2, 10, 10, 70, 14);
    GotoColRow(col, row);
    LastCall.clear();
  }
}

void PlaceCall(const std::string& call) {
  SendText(std::string(1, ptc::ESC) + ptc::ClearBuffer + ptc::CR);
  if (OpMode == 'A') SendText(std::string(1, ptc::ESC));
  SendText(ptc::Connect + call);
  SendText(std::string(1, ptc::CR));
  LinkState = 'C';
  PartnerCall = call;
  LastCall = call;
  FlushInput();
}

void EditPartnerCall() {
  InputLine.clear();
  const uint8_t col = WhereCol(), row = WhereRow();
  CurrentAttr = static_cast<uint8_t>(InputAttr);
  SaveArea(2, 1, 10, 80, 14);
  DrawFrame(1, 10, 80, 14);
  const std::string call = PromptText(10, 12, "Call of your QSO partner ", PartnerCall);
  RestoreArea(2, 1, 10, 80, 14);
  GotoColRow(col, row);
  if (!call.empty()) PartnerCall = call;
}

void CallingGlobals(pc::GlobalState& each) {
  each(LastCall);
}

}  // namespace koba
