#include "files/adif_log.h"

#include <cstdio>

#include "config/settings.h"
#include "files/logbook.h"
#include "link/receive_stream.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/rig.h"
#include "pc/state.h"
#include "screen/windows.h"

namespace koba {
namespace {

const std::string kAdifName = "KOBA.ADI";
constexpr const char* kVersion = "2.6";

// The connection whose logbook line is begun.
std::string AdifCall;
char AdifMode = 'P';
pc::DateTime AdifStart;
uint64_t AdifHz = 0;  // 0 while no frequency is known for it

std::string DateOf(const pc::DateTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%04u%02u%02u", t.year, t.month, t.day);
  return text;
}

std::string TimeOf(const pc::DateTime& t) {
  char text[8];
  std::snprintf(text, sizeof text, "%02u%02u", t.hour, t.minute);
  return text;
}

// The rig's frequency when it answers now; a silent rig's last one may be from another band.
uint64_t RigHz() {
  const pc::RigStatus rig = pc::Rig();
  return rig.state == pc::RigStatus::State::kOk ? rig.hz : 0;
}

}  // namespace

AdifQso AdifConnection(const std::string& call, char mode, const pc::DateTime& start_utc,
                       const pc::DateTime& end_utc, uint64_t hz, const std::string& remark) {
  AdifQso qso;
  qso.call = call;
  qso.mode = mode == 'A' ? "TOR" : mode == 'B' ? "RTTY" : "PAC";
  qso.qso_date = DateOf(start_utc);
  qso.time_on = TimeOf(start_utc);
  qso.qso_date_off = DateOf(end_utc);
  qso.time_off = TimeOf(end_utc);
  if (hz != 0) {
    const double mhz = static_cast<double>(hz) / 1e6;
    qso.freq = AdifFreq(mhz);
    qso.band = AdifBandForMhz(mhz);
  }
  qso.comment = remark;
  return qso;
}

void AdifConnectionStart() {
  AdifCall = PartnerCall;
  AdifMode = OpMode;
  AdifStart = pc::ToUtc(pc::Now());
  AdifHz = RigHz();
}

void AdifConnectionEnd() {
  const pc::DateTime end = pc::ToUtc(pc::Now());
  const uint64_t hz = AdifHz != 0 ? AdifHz : RigHz();
  AdifQso qso = AdifConnection(AdifCall, AdifMode, AdifStart, end, hz, LogInfo);
  std::string refused;  // no call sign: the fields are left out
  qso.station_callsign = qso.operator_call = AdifStationCall(Settings.MyCall, refused);
  std::string text = AdifRecord(qso);
  pc::dos::Handle handle = 0;
  bool written = false;
  uint32_t size = 0;
  const bool open = pc::dos::Append(pc::dos::NameInAnyCase(kAdifName), handle) == 0;
  if (open && pc::dos::FileSize(handle, size) == 0) {
    if (size == 0) {
      char stamp[24];
      std::snprintf(stamp, sizeof stamp, "%s %02u%02u%02u", DateOf(end).c_str(), end.hour,
                    end.minute, end.second);
      text = AdifHeader(kVersion, stamp) + text;
    }
    // One write: a logger that reads the file meanwhile sees the record whole or not at all.
    uint32_t count = 0;
    written = pc::dos::Write(handle, text.data(), static_cast<uint32_t>(text.size()), count) == 0 &&
              count == text.size();
    // A record cut short (a full disk) is taken back, so that the next one does not follow a
    // half record that a reader would run into.
    if (!written && count > 0) pc::dos::Truncate(handle, size);
  }
  if (open) pc::dos::Close(handle);
  AdifHz = 0;
  if (!written) ShowError("Error: File: " + kAdifName + " can not be written !!");
}

void AdifLogGlobals(pc::GlobalState& each) {
  each(AdifCall);
  each(AdifMode);
  each(AdifStart);
  each(AdifHz);
}

}  // namespace koba
