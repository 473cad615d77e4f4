// A scripted far end for a virtual serial line: it answers byte patterns with bytes after a
// delay, and sends bytes at set virtual times.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/test/serial_peer.h"

namespace testhost {

class ScriptedPeer : public SerialPeer {
 public:
  explicit ScriptedPeer(uint32_t baud = 9600) : baud_(baud) {}

  // Whenever the bytes received so far end with `pattern`, sends `reply` delay_ms later.
  ScriptedPeer& On(const std::string& pattern, const std::string& reply, unsigned delay_ms = 0);
  // As On, but only for the first match.
  ScriptedPeer& Once(const std::string& pattern, const std::string& reply, unsigned delay_ms = 0);
  // Sends `bytes` at virtual time ms.
  ScriptedPeer& SendAt(uint64_t ms, const std::string& bytes);

  const std::string& Got() const { return received_; }  // every byte received so far

  void Receive(uint8_t byte, uint64_t now_us, PeerLink& link) override;
  void Advance(uint64_t now_us, PeerLink& link) override;
  uint64_t NextEventUs() const override;
  uint32_t Baud() const override { return baud_; }

 private:
  struct Rule {
    std::string pattern, reply;
    uint64_t delay_us;
    bool once, used;
  };
  uint32_t baud_;
  std::vector<Rule> rules_;
  std::multimap<uint64_t, std::string> sends_;
  std::string received_;
};

}  // namespace testhost
