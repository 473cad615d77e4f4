// The PC speaker's tone: a square wave on ALSA where a sound device is there, the PC speaker's
// input event device (EV_SND / SND_TONE) where that is, else the terminal bell once per tone,
// else silence. Never blocks: the ALSA stream is non-blocking and is topped up by Pump().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace hostreal {

class ToneOutput {
 public:
  enum class Kind { kUnknown, kAlsa, kSpeaker, kBell, kSilent };

  // `bell` rings the terminal bell and says whether there is one. KOBA_SOUND in the
  // environment may choose: "alsa", "speaker", "bell" or "off"; KOBA_ALSA_DEVICE names the ALSA
  // device ("default").
  explicit ToneOutput(std::function<bool()> bell);
  ~ToneOutput();
  ToneOutput(const ToneOutput&) = delete;
  ToneOutput& operator=(const ToneOutput&) = delete;

  void Set(unsigned hz);  // 0: silence
  bool On() const { return hz_ != 0; }
  // Keeps the ALSA stream fed while a tone sounds; call at least every PumpIntervalUs().
  void Pump();
  uint64_t PumpIntervalUs() const { return 10000; }
  bool NeedsPump() const { return hz_ != 0 && kind_ == Kind::kAlsa; }

  Kind kind() const { return kind_; }
  static const char* Name(Kind kind);

 private:
  void Choose();
  bool OpenAlsa();
  bool OpenSpeaker();

  std::function<bool()> bell_;
  Kind kind_ = Kind::kUnknown;
  unsigned hz_ = 0;
  int speaker_fd_ = -1;
  struct Alsa;
  std::unique_ptr<Alsa> alsa_;
};

}  // namespace hostreal
