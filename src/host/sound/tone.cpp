/*
 * Sounds one tone at a time through whichever output can be had. The first nonzero Set picks the
 * output, which then stays unless the speaker or the bell fails and a lesser one takes over. Set
 * acts only on a change of pitch, and with ALSA the caller must keep calling Pump while the tone
 * lasts, since each call only fills the room the stream has at that moment.
 */
#include "host/sound/tone.h"

#include <fcntl.h>
#include <glob.h>
#include <linux/input.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef KOBA_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace hostreal {

#ifdef KOBA_HAVE_ALSA
namespace {
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

struct ToneOutput::Alsa {
  static constexpr unsigned kRate = 48000;
  snd_pcm_t* pcm = nullptr;
  double phase = 0;  // in periods of the tone
  std::vector<int16_t> buffer;

  ~Alsa() {
    if (pcm) snd_pcm_close(pcm);
  }
  // Writes as many samples as the stream has room for. At 750 Hz the step is 1/64 of a period,
  // giving 32 samples high and 32 low. The phase outlives the call, so the wave runs on without a
  // click from one fill to the next.
  void Fill(unsigned hz) {
    snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
    if (room < 0) {
      // A negative count is an error such as an underrun; recovery readies the stream again, and
      // the room must then be asked for anew.
      if (snd_pcm_recover(pcm, static_cast<int>(room), 1) < 0) return;
      room = snd_pcm_avail_update(pcm);
      if (room < 0) return;
    }
    if (room == 0) return;
    buffer.resize(static_cast<size_t>(room));
    const double step = static_cast<double>(hz) / kRate;
    for (auto& s : buffer) {
      s = phase < 0.5 ? 6000 : -6000;
      phase += step;
      // Subtracting 1 instead of clearing keeps the fraction, so the pitch stays right when a
      // period is not a whole number of samples.
      if (phase >= 1) phase -= 1;
    }
    snd_pcm_sframes_t n = snd_pcm_writei(pcm, buffer.data(), buffer.size());
    if (n < 0) snd_pcm_recover(pcm, static_cast<int>(n), 1);
  }
};
#else
// The unique_ptr member needs a complete type to destroy, even in a build without ALSA.
struct ToneOutput::Alsa {};
#endif

ToneOutput::ToneOutput(std::function<bool()> bell) : bell_(std::move(bell)) {}

ToneOutput::~ToneOutput() {
  // Must come before the close: the speaker is silenced by an event written to that descriptor.
  Set(0);
  if (speaker_fd_ >= 0) close(speaker_fd_);
}

const char* ToneOutput::Name(Kind kind) {
  switch (kind) {
    case Kind::kAlsa: return "ALSA";
    case Kind::kSpeaker: return "PC speaker";
    case Kind::kBell: return "terminal bell";
    case Kind::kSilent: return "silent";
    case Kind::kUnknown: break;
  }
  return "not chosen yet";
}

bool ToneOutput::OpenAlsa() {
#ifdef KOBA_HAVE_ALSA
  snd_lib_error_set_handler(QuietAlsa);  // its messages would land on the screen
  const char* device = std::getenv("KOBA_ALSA_DEVICE");
  auto a = std::make_unique<Alsa>();
  if (snd_pcm_open(&a->pcm, device && *device ? device : "default", SND_PCM_STREAM_PLAYBACK,
                   SND_PCM_NONBLOCK) < 0) {
    a->pcm = nullptr;
    return false;
  }
  // One channel with 40000 microseconds of latency, four times PumpIntervalUs, so a late pump does
  // not at once run the stream dry. On failure the destructor of a closes the handle.
  if (snd_pcm_set_params(a->pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                         Alsa::kRate, 1, 40000) < 0)
    return false;
  alsa_ = std::move(a);
  return true;
#else
  return false;
#endif
}

bool ToneOutput::OpenSpeaker() {
  glob_t g;
  if (glob("/dev/input/by-path/*-event-spkr", 0, nullptr, &g) != 0) return false;
  // The first device that opens is taken; those that cannot be opened are passed over.
  for (size_t i = 0; i < g.gl_pathc && speaker_fd_ < 0; ++i)
    speaker_fd_ = open(g.gl_pathv[i], O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  globfree(&g);
  return speaker_fd_ >= 0;
}

void ToneOutput::Choose() {
  const char* want = std::getenv("KOBA_SOUND");
  std::string w = want ? want : "";
  if (w == "off") {
    kind_ = Kind::kSilent;
  } else if ((w.empty() || w == "alsa") && OpenAlsa()) {
    kind_ = Kind::kAlsa;
  } else if ((w.empty() || w == "speaker") && OpenSpeaker()) {
    kind_ = Kind::kSpeaker;
  } else {
    // Also reached when the output asked for by name cannot be opened: "speaker" does not fall
    // back to ALSA, nor "alsa" to the speaker.
    kind_ = Kind::kBell;
  }
}

void ToneOutput::Set(unsigned hz) {
  if (hz != 0 && hz < 19) hz = 0;  // below the speaker's range
  if (hz == hz_) return;
  if (kind_ == Kind::kUnknown) {
    // Silence needs no output, so no device is opened until a tone is wanted.
    if (hz == 0) return;
    Choose();
  }
  const unsigned was = hz_;
  hz_ = hz;
  switch (kind_) {
    case Kind::kAlsa:
#ifdef KOBA_HAVE_ALSA
      if (hz == 0) {
        // Drop discards the queued samples, so the tone ends at once. The stream then has to be
        // prepared before it takes samples again, which the next start from silence does.
        snd_pcm_drop(alsa_->pcm);
      } else {
        if (was == 0) {
          snd_pcm_prepare(alsa_->pcm);
          alsa_->phase = 0;
        }
        alsa_->Fill(hz);
      }
#endif
      break;
    case Kind::kSpeaker: {
      struct input_event ev = {};
      ev.type = EV_SND;
      ev.code = SND_TONE;
      ev.value = static_cast<int>(hz);
      // A tone that cannot be written moves to the bell, rung here at once for this same tone.
      if (write(speaker_fd_, &ev, sizeof ev) != static_cast<ssize_t>(sizeof ev) && hz != 0) {
        close(speaker_fd_);
        speaker_fd_ = -1;
        kind_ = Kind::kBell;
        if (!bell_()) kind_ = Kind::kSilent;
      }
      break;
    }
    case Kind::kBell:
      // Rings only on the step from silence to sound, so a gliding pitch does not ring for each
      // change.
      if (was == 0 && hz != 0 && !bell_()) kind_ = Kind::kSilent;
      break;
    case Kind::kSilent:
    case Kind::kUnknown:
      break;
  }
}

void ToneOutput::Pump() {
#ifdef KOBA_HAVE_ALSA
  if (NeedsPump()) alsa_->Fill(hz_);
#endif
}

}  // namespace hostreal
