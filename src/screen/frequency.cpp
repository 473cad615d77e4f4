#include "screen/frequency.h"

#include <cstdio>

#include "link/command_channel.h"
#include "pc/rig.h"
#include "pc/state.h"
#include "screen/text_windows.h"
#include "screen/video.h"

namespace koba {

std::string FrequencyShown;

namespace {

// The field ends two columns before the own call (column 60), so that one piece of the frame
// stays between them; it begins after " Receive " (columns 35-43) and one piece of frame.
constexpr uint8_t kFirstColumn = 45, kWidth = 14;
const std::string kSilent = " Rig silent ";
constexpr char kFrame = '\xCD';

}  // namespace

std::string FrequencyText(uint64_t hz) {
  char text[32];
  if (hz < 10'000'000'000ull)
    std::snprintf(text, sizeof text, "%llu.%03llu.%03llu",
                  static_cast<unsigned long long>(hz / 1'000'000),
                  static_cast<unsigned long long>(hz / 1000 % 1000),
                  static_cast<unsigned long long>(hz % 1000));
  else
    std::snprintf(text, sizeof text, "%llu.%03llu", static_cast<unsigned long long>(hz / 1'000'000),
                  static_cast<unsigned long long>(hz / 1000 % 1000));
  return text;
}

std::string FrequencyMhzText(uint64_t hz) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(hz / 1'000'000),
                static_cast<unsigned long long>(hz % 1'000'000));
  return text;
}

void ShowFrequency() {
  const pc::RigStatus rig = pc::Rig();
  std::string text;
  uint8_t attr = static_cast<uint8_t>(BorderAttr);
  switch (rig.state) {
    case pc::RigStatus::State::kNone:
      return;
    case pc::RigStatus::State::kOk:
      text = " " + FrequencyText(rig.hz) + " ";
      break;
    case pc::RigStatus::State::kNotAnswering:
      text = kSilent;
      attr = static_cast<uint8_t>(ErrorAttr);
      break;
  }
  // Like the clock, it waits while the controller's text waits to be shown.
  if (text.size() > kWidth) text.resize(kWidth);
  if (text == FrequencyShown || CharReady()) return;
  CursorOff();
  const uint8_t pad = static_cast<uint8_t>(kWidth - text.size());
  if (pad > 0) WriteAt(kFirstColumn, 1, static_cast<uint8_t>(BorderAttr), std::string(pad, kFrame));
  WriteAt(static_cast<uint8_t>(kFirstColumn + pad), 1, attr, text);
  FrequencyShown = text;
  GotoColRow(TxCol, TxRow);
}

void FrequencyGlobals(pc::GlobalState& each) {
  each(FrequencyShown);
}

}  // namespace koba
