// When the real host shows the program's screen on the terminal. A change is gathered for a
// while, so that a stream of received text goes out in few, larger updates (the text on air
// comes at tens of characters a second; an update 40 ms after the first change is not felt),
// while the echo of a key is shown at the next frame, at most 60 times a second, as before.
#pragma once

#include <cstdint>

namespace hostreal {

class PresentPacer {
 public:
  static constexpr uint64_t kFrameUs = 16667;   // at most 60 presentations a second
  static constexpr uint64_t kGatherUs = 40000;  // a change waits this long for more

  // The screen differs from what the terminal shows, seen at now; `key` when a key has been
  // handed to the program since the last presentation (its echo is waited for).
  void Changed(uint64_t now_us, bool key) {
    const uint64_t frame = shown_us_ + kFrameUs;
    if (!pending_) {
      pending_ = true;
      due_us_ = now_us + kGatherUs;
    }
    if (key && due_us_ > now_us) due_us_ = now_us;
    if (due_us_ < frame) due_us_ = frame;
  }
  bool Pending() const { return pending_; }
  bool Due(uint64_t now_us) const { return pending_ && now_us >= due_us_; }
  uint64_t DueUs() const { return due_us_; }
  uint64_t ShownUs() const { return shown_us_; }  // the last presentation (0: none yet)
  // The terminal has been brought up to date at now.
  void Shown(uint64_t now_us) {
    pending_ = false;
    shown_us_ = now_us;
  }

 private:
  bool pending_ = false;
  uint64_t due_us_ = 0;
  uint64_t shown_us_ = 0;
};

}  // namespace hostreal
