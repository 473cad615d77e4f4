/*
 * Turns the --rig text into a RigChoice and polls that rig on a background thread, through
 * functions looked up in hamlib at run time. Start checks the library and the model before it
 * launches Run, which hands its results to Shared::Publish. The getters copy from Shared under its
 * mutex, and one condition variable serves both WaitForReadings and Stop. Run holds its own
 * reference to Shared and none to the RigReader, so the reader can go away while a stuck thread
 * lives on.
 */
#include "host/rig/rig_reader.h"

#include <dlfcn.h>
#include <hamlib/rig.h>
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <mutex>

namespace hostrig {
namespace {

// hamlib writes its notes to standard error, which is the user's terminal under the screen:
// they are dropped.
int Quiet(enum rig_debug_level_e, rig_ptr_t, const char*, va_list) { return 0; }

// hamlib is loaded only when a rig is asked for: loading it (and the libraries it brings) costs
// every run over 4 MB of memory.
struct Hamlib {
  decltype(&::rig_set_debug) set_debug = nullptr;
  decltype(&::rig_set_debug_callback) set_debug_callback = nullptr;
  decltype(&::rig_load_all_backends) load_all_backends = nullptr;
  decltype(&::rigerror2) error2 = nullptr;
  decltype(&::rig_token_lookup) token_lookup = nullptr;
  decltype(&::rig_set_conf) set_conf = nullptr;
  decltype(&::rig_get_caps) get_caps = nullptr;
  decltype(&::rig_init) init = nullptr;
  decltype(&::rig_open) open = nullptr;
  decltype(&::rig_get_freq) get_freq = nullptr;
  decltype(&::rig_close) close = nullptr;
  decltype(&::rig_cleanup) cleanup = nullptr;
  bool loaded = false;
};

template <typename F>
bool Find(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

// The library, once loaded and prepared; `loaded` is false where it cannot be.
const Hamlib& PrepareHamlib() {
  static Hamlib h;
  static std::once_flag once;
  std::call_once(once, [] {
    void* library = nullptr;
    for (const char* name : {"libhamlib.so.4", "libhamlib.so"})
      if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL))) break;
    if (!library) return;
    // The chain stops at the first missing name and leaves the later pointers null, so nothing may
    // be called through h unless loaded is true.
    h.loaded = Find(library, "rig_set_debug", h.set_debug) &&
               Find(library, "rig_set_debug_callback", h.set_debug_callback) &&
               Find(library, "rig_load_all_backends", h.load_all_backends) &&
               Find(library, "rigerror2", h.error2) &&
               Find(library, "rig_token_lookup", h.token_lookup) &&
               Find(library, "rig_set_conf", h.set_conf) && Find(library, "rig_get_caps", h.get_caps) &&
               Find(library, "rig_init", h.init) && Find(library, "rig_open", h.open) &&
               Find(library, "rig_get_freq", h.get_freq) && Find(library, "rig_close", h.close) &&
               Find(library, "rig_cleanup", h.cleanup);
    if (!h.loaded) return;
    // Silence comes before the backends load, so that their own notes are dropped too.
    h.set_debug(RIG_DEBUG_NONE);
    h.set_debug_callback(Quiet, nullptr);
    h.load_all_backends();
  });
  return h;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// hamlib's message for an error code, its first line.
std::string ErrorText(int code) {
  std::string text = PrepareHamlib().error2(code);  // rigerror adds the notes of earlier errors
  if (size_t end = text.find_first_of("\r\n"); end != std::string::npos) text.resize(end);
  return text.empty() ? "error " + std::to_string(code) : text;
}

// A setting the model does not have yields RIG_CONF_END from the lookup and is passed over, so Run
// can offer the same settings to any model.
void SetConf(RIG* rig, const char* name, const std::string& value) {
  const Hamlib& h = PrepareHamlib();
  token_t token = h.token_lookup(rig, name);
  if (token != RIG_CONF_END) h.set_conf(rig, token, value.c_str());
}

}  // namespace

std::optional<RigChoice> ParseRigChoice(std::string_view text, std::string& error) {
  constexpr std::string_view kRigctld = "rigctld";
  if (text == kRigctld || text.substr(0, kRigctld.size() + 1) == "rigctld:") {
    // A bare "rigctld" has 7 characters, and substr(8) on it would throw; it gets an empty rest
    // instead, which ends as localhost:4532.
    std::string_view rest = text.size() > kRigctld.size() ? text.substr(kRigctld.size() + 1)
                                                          : std::string_view();
    std::string_view host = rest, port = kRigctldPort;
    // The port follows the last ':', unless that colon is inside an IPv6 address in brackets.
    size_t colon = rest.rfind(':');
    // "[::1]:4532" has its last ':' at 5, after the ']' at 4, and is split there; "[::1]" has it
    // at 2, inside the brackets, and keeps the default port.
    size_t bracket = rest.find(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
      host = rest.substr(0, colon);
      port = rest.substr(colon + 1);
      // Digits and length are checked first, so stoul gets neither an empty text nor a number too
      // big for it; "rigctld:host:" fails here on its empty port.
      if (!AllDigits(port) || port.size() > 5 || std::stoul(std::string(port)) == 0 ||
          std::stoul(std::string(port)) > 65535) {
        error = "--rig rigctld:HOST:PORT needs a port of 1 to 65535, not \"" + std::string(port) +
                "\"";
        return std::nullopt;
      }
    }
    if (host.empty()) host = kRigctldHost;
    return RigChoice{kNetRigctl, std::string(host) + ":" + std::string(port)};
  }
  // The first ':' splits here, not the last, so "2:localhost:4532" gives model 2 with the device
  // "localhost:4532".
  const size_t colon = text.find(':');
  const std::string_view model = text.substr(0, colon);
  // Eight digits at most keep the number within int: 99999999 is below 2147483647.
  if (!AllDigits(model) || model.size() > 8 || std::stoul(std::string(model)) == 0) {
    error = "--rig needs MODEL[:DEVICE] (a hamlib model number, see rigctl -l) or "
            "rigctld[:HOST[:PORT]], not \"" + std::string(text) + "\"";
    return std::nullopt;
  }
  RigChoice choice{static_cast<int>(std::stoul(std::string(model))), ""};
  if (colon != std::string_view::npos) {
    choice.device = std::string(text.substr(colon + 1));
    if (choice.device.empty()) {
      error = "--rig " + std::string(model) + ": needs a device after the ':'";
      return std::nullopt;
    }
  }
  return choice;
}

std::string ModelName(int model) {
  const Hamlib& h = PrepareHamlib();
  if (!h.loaded) return "";
  const rig_caps* caps = h.get_caps(static_cast<rig_model_t>(model));
  if (!caps) return "";
  return std::string(caps->mfg_name) + " " + caps->model_name;
}

RigReader::RigReader(RigChoice choice, unsigned period_ms) : choice_(std::move(choice)), period_ms_(period_ms) {}

RigReader::~RigReader() { Stop(); }

bool RigReader::Start(std::string& error) {
  if (thread_.joinable()) return true;
  if (!PrepareHamlib().loaded) {
    error = "--rig: the hamlib library (libhamlib.so.4) cannot be loaded";
    return false;
  }
  if (ModelName(choice_.model).empty()) {
    error = "--rig: hamlib has no rig model " + std::to_string(choice_.model) +
            " (rigctl -l lists them)";
    return false;
  }
  // The thread takes no signal: the host's signals wake the main thread's waits.
  sigset_t all, old;
  sigfillset(&all);
  // A new thread inherits the mask of the one that starts it, so the signals are blocked just
  // around the creation and the caller's mask is put back after it.
  pthread_sigmask(SIG_SETMASK, &all, &old);
  thread_ = std::thread(Run, choice_, period_ms_, shared_);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return true;
}

void RigReader::Stop() {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  shared_->stop = true;
  shared_->changed.notify_all();
  if (!thread_.joinable()) return;
  // The wait gives up the mutex while it sleeps, since Run needs it to set finished. After 1500 ms
  // without that, the thread is detached and keeps Shared alive by its own reference.
  const bool finished = shared_->changed.wait_for(lock, std::chrono::milliseconds(kStopWaitMs),
                                                  [&] { return shared_->finished; });
  lock.unlock();
  if (finished)
    thread_.join();
  else
    thread_.detach();
}

pc::RigStatus RigReader::Status() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->status;
}

std::string RigReader::Fault() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->fault;
}

uint64_t RigReader::Readings() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->readings;
}

bool RigReader::WaitForReadings(uint64_t count, unsigned timeout_ms) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  return shared_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                   [&] { return shared_->readings >= count; });
}

// A failure passes hz 0 and so keeps the last good frequency: after 14074000 and then a lost rig,
// status holds kNotAnswering with 14074000. The count rises for failures too, and waiters are
// woken once the mutex is free.
void RigReader::Shared::Publish(pc::RigStatus::State state, uint64_t hz, std::string why) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (stop) return;  // a reading that ends after Stop tells no one
    status.state = state;
    if (hz != 0) status.hz = hz;
    fault = std::move(why);
    ++readings;
  }
  changed.notify_all();
}

// Each round publishes once: a failed init, a failed open, or the outcome of get_freq. The rig
// handle is made, used and freed in this thread alone.
void RigReader::Run(RigChoice choice, unsigned period_ms, std::shared_ptr<Shared> shared) {
  using State = pc::RigStatus::State;
  const Hamlib& h = PrepareHamlib();
  RIG* rig = nullptr;
  auto close = [&] {
    h.close(rig);
    h.cleanup(rig);
    rig = nullptr;
  };
  for (;;) {
    // A rig that did not answer is opened anew at the next reading: a rigctld started again,
    // or a radio switched on again, is heard again without a restart.
    if (!rig) {
      rig = h.init(static_cast<rig_model_t>(choice.model));
      if (rig) {
        if (!choice.device.empty()) SetConf(rig, "rig_pathname", choice.device);
        // The settings go in before open, which already works with them; without retries, one lost
        // answer costs a single timeout.
        SetConf(rig, "timeout", std::to_string(kTimeoutMs));
        SetConf(rig, "retry", "0");
        if (int rc = h.open(rig); rc != RIG_OK) {
          shared->Publish(State::kNotAnswering, 0, ErrorText(rc));
          // The open failed, so there is nothing to close and the handle is only freed.
          h.cleanup(rig);
          rig = nullptr;
        }
      } else {
        shared->Publish(State::kNotAnswering, 0, "hamlib cannot make the rig");
      }
    }
    if (rig) {
      freq_t freq = 0;
      int rc = h.get_freq(rig, RIG_VFO_CURR, &freq);
      // Below 1 Hz counts as no answer: llround(0.4) is 0, which Publish takes as no frequency
      // given.
      if (rc == RIG_OK && std::isfinite(freq) && freq >= 1) {
        shared->Publish(State::kOk, static_cast<uint64_t>(std::llround(freq)), "");
      } else {
        shared->Publish(State::kNotAnswering, 0, rc == RIG_OK ? "no frequency" : ErrorText(rc));
        close();
      }
    }
    std::unique_lock<std::mutex> lock(shared->mutex);
    if (shared->changed.wait_for(lock, std::chrono::milliseconds(period_ms),
                                 [&] { return shared->stop; }))
      break;
  }
  // The rig is closed before finished is set, so by the time Stop joins the thread the device has
  // been released.
  if (rig) close();
  std::lock_guard<std::mutex> lock(shared->mutex);
  shared->finished = true;
  shared->changed.notify_all();
}

}  // namespace hostrig
