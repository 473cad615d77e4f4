#include "files/journal.h"

#include <cstdio>

#include "link/port_watch.h"
#include "link/receive_stream.h"
#include "pc/clock.h"
#include "pc/cp437.h"
#include "pc/dos.h"
#include "pc/rig.h"
#include "pc/state.h"
#include "screen/frequency.h"

namespace koba {

std::string JournalName;

namespace {

constexpr size_t kLongestLine = 255;  // a longer run without a line end is written in pieces
constexpr uint8_t kBackspace = 0x08, kLF = 0x0A, kCR = 0x0D;

bool g_open = false, g_failed = false;
pc::dos::Handle g_handle = 0;
std::string g_received, g_sent;
char g_mode = 0, g_link = 0;
std::string g_partner;

std::string Stamp() {
  pc::DateTime t = pc::Now();
  int offset = t.utc_offset_minutes;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  char text[40];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, sign, offset / 60, offset % 60);
  return text;
}

// The text in UTF-8: each byte as the screen shows it (code page 437), a tab as itself, and a
// control code as its Unicode control picture (07h as U+2407), which no code page 437
// character gives.
std::string Utf8(const std::string& text) {
  std::string out;
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    char buffer[4];
    int length = 0;
    if (c == '\t')
      buffer[length++] = '\t';
    else
      pc::AppendUtf8(c < 0x20 ? char32_t{0x2400} + c : pc::Cp437Glyph(c), buffer, length);
    out.append(buffer, length);
  }
  return out;
}

// A line written before its end (the device was lost, the link state changed, the program
// ended) ends in this mark: an ellipsis, which no code page 437 character gives, and "[cut]".
constexpr const char* kCutMark = "\xE2\x80\xA6[cut]";

void WriteLine(char mark, const std::string& text, bool cut = false) {
  if (g_failed) return;
  if (!g_open) {
    if (pc::dos::Append(JournalName, g_handle) != 0) {
      g_failed = true;  // checked on the command line already; a later failure ends the journal
      return;
    }
    g_open = true;
  }
  std::string line = Stamp() + " " + mark + " " + Utf8(text) + (cut ? kCutMark : "") + "\n";
  uint32_t written = 0;
  if (pc::dos::Write(g_handle, line.data(), static_cast<uint32_t>(line.size()), written) != 0 ||
      written != line.size()) {
    pc::dos::Close(g_handle);
    g_open = false;
    g_failed = true;
  }
}

void Add(char mark, std::string& line, uint8_t c) {
  if (c == kCR) {
    if (!line.empty()) WriteLine(mark, line);  // an empty line says nothing
    line.clear();
  } else if (c == kBackspace) {
    if (!line.empty()) line.pop_back();
  } else if (c != kLF) {
    line += static_cast<char>(c);
    if (line.size() >= kLongestLine) {
      WriteLine(mark, line);
      line.clear();
    }
  }
  // LF, which follows every CR, carries no text
}

// The lines under way, written now as cut.
void CutLines() {
  if (!g_received.empty()) WriteLine('<', g_received, true);
  if (!g_sent.empty()) WriteLine('>', g_sent, true);
  g_received.clear();
  g_sent.clear();
}

std::string LinkWords() {
  std::string mode = OpMode == 'A' ? "AMTOR" : OpMode == 'B' ? "RTTY" : "PACTOR";
  switch (LinkState) {
    case 'S': return mode + " standby";
    case 'C': return mode + " calling " + PartnerCall;
    case 'K': return mode + " connected" + (PartnerCall.empty() ? "" : " to " + PartnerCall);
    case 'L': return mode + " listening";
    case 'U': return mode + " unproto/FEC/transmitting";
    default: return mode + " state unknown";
  }
}

// The rig's frequency at the change, when there is a rig.
std::string RigWords() {
  const pc::RigStatus rig = pc::Rig();
  switch (rig.state) {
    case pc::RigStatus::State::kOk: return ", " + FrequencyMhzText(rig.hz) + " MHz";
    case pc::RigStatus::State::kNotAnswering:
      return ", rig silent" +
             (rig.hz ? std::string(" (last ") + FrequencyMhzText(rig.hz) + " MHz)" : "");
    case pc::RigStatus::State::kNone: break;
  }
  return "";
}

}  // namespace

void JournalReceived(uint8_t c) {
  if (!JournalName.empty()) Add('<', g_received, c);
}

void JournalSent(uint8_t c) {
  if (!JournalName.empty()) Add('>', g_sent, c);
}

void JournalLinkState() {
  if (JournalName.empty()) return;
  // The partner counts while calling and connected; it is emptied later, in standby.
  const std::string partner = LinkState == 'C' || LinkState == 'K' ? PartnerCall : "";
  if (OpMode == g_mode && LinkState == g_link && partner == g_partner) return;
  // A line under way belongs to the state it began in; what comes after the change (after a
  // lost device, the next set-up) is a line of its own.
  CutLines();
  g_mode = OpMode;
  g_link = LinkState;
  g_partner = partner;
  if (LinkState != ' ')
    WriteLine('*', LinkWords() + RigWords());
  else if (!PortLostText.empty())
    WriteLine('*', PortLostText);  // why no state is known
}

void JournalClose() {
  if (JournalName.empty()) return;
  CutLines();
  if (g_open) pc::dos::Close(g_handle);
  g_open = false;
}

void JournalGlobals(pc::GlobalState& each) {
  each(JournalName);
  each(g_open);
  each(g_failed);
  each(g_handle);
  each(g_received);
  each(g_sent);
  each(g_mode);
  each(g_link);
  each(g_partner);
}

}  // namespace koba
