// The radio's frequency through hamlib (--rig): a rig model on its device, or rigctld over the
// network (hamlib's model 2, "NET rigctl"), read in a thread of its own about once a second.
// The main thread only ever takes the last reading, so a rig that does not answer never holds
// it up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "pc/host.h"

namespace hostrig {

// A rig as --rig names it: MODEL[:DEVICE] (hamlib's model number, the device as hamlib takes
// it: a serial device, or HOST:PORT for network models) or rigctld[:HOST[:PORT]] (model 2 at
// HOST:PORT, by default localhost:4532).
struct RigChoice {
  int model = 0;
  std::string device;  // empty: the model's own default
  bool operator==(const RigChoice&) const = default;
};

constexpr int kNetRigctl = 2;
constexpr const char* kRigctldHost = "localhost";
constexpr const char* kRigctldPort = "4532";

// Nothing, with the reason in `error`, when the text names no rig.
std::optional<RigChoice> ParseRigChoice(std::string_view text, std::string& error);

// hamlib's name of a model ("Hamlib Dummy"), or "" when hamlib has no such model.
std::string ModelName(int model);

class RigReader {
 public:
  static constexpr unsigned kPeriodMs = 1000;
  // A reading that takes longer than this is a rig that does not answer.
  static constexpr unsigned kTimeoutMs = 500;
  // Stop waits this long for the thread; one held up in hamlib beyond it (a connection to a
  // host that never answers) is left to end on its own.
  static constexpr unsigned kStopWaitMs = 3 * kTimeoutMs;

  explicit RigReader(RigChoice choice, unsigned period_ms = kPeriodMs);
  ~RigReader();
  RigReader(const RigReader&) = delete;
  RigReader& operator=(const RigReader&) = delete;

  // Starts the reading thread; false with a reason when hamlib has no such model.
  bool Start(std::string& error);
  // Ends the thread; waits for the reading under way, at most kStopWaitMs. Safe to call twice.
  void Stop();

  pc::RigStatus Status();
  // Why the rig does not answer, in hamlib's words; "" while it answers.
  std::string Fault();
  // Readings made so far (answered or not).
  uint64_t Readings();
  // Waits until Readings() has reached `count` or timeout_ms has passed; true when it has.
  bool WaitForReadings(uint64_t count, unsigned timeout_ms);

 private:
  // What the thread and its owner share; the thread keeps it alive as long as it runs.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool stop = false, finished = false;
    pc::RigStatus status;
    std::string fault;
    uint64_t readings = 0;
    void Publish(pc::RigStatus::State state, uint64_t hz, std::string why);
  };
  static void Run(RigChoice choice, unsigned period_ms, std::shared_ptr<Shared> shared);

  const RigChoice choice_;
  const unsigned period_ms_;
  std::thread thread_;
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace hostrig
