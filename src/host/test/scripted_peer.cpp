/*
 * Matches the tail of all bytes received against the rules, and keeps the replies and the timed
 * sends together in one queue ordered by virtual time. Receive queues a reply for each matching
 * rule and then runs Advance, so a reply without delay goes out in the same call; NextEventUs
 * tells the caller when the next one is due.
 */
#include "host/test/scripted_peer.h"

namespace testhost {

ScriptedPeer& ScriptedPeer::On(const std::string& pattern, const std::string& reply,
                               unsigned delay_ms) {
  rules_.push_back(Rule{pattern, reply, uint64_t{delay_ms} * 1000, false, false});
  return *this;
}

ScriptedPeer& ScriptedPeer::Once(const std::string& pattern, const std::string& reply,
                                 unsigned delay_ms) {
  rules_.push_back(Rule{pattern, reply, uint64_t{delay_ms} * 1000, true, false});
  return *this;
}

ScriptedPeer& ScriptedPeer::SendAt(uint64_t ms, const std::string& bytes) {
  sends_.emplace(ms * 1000, bytes);
  return *this;
}

void ScriptedPeer::Receive(uint8_t byte, uint64_t now_us, PeerLink& link) {
  received_ += static_cast<char>(byte);
  for (auto& rule : rules_) {
    if (rule.used || rule.pattern.empty() || received_.size() < rule.pattern.size()) continue;
    if (received_.compare(received_.size() - rule.pattern.size(), rule.pattern.size(),
                          rule.pattern) != 0)
      continue;
    if (rule.once) rule.used = true;
    sends_.emplace(now_us + rule.delay_us, rule.reply);
  }
  Advance(now_us, link);
}

void ScriptedPeer::Advance(uint64_t now_us, PeerLink& link) {
  while (!sends_.empty() && sends_.begin()->first <= now_us) {
    // Taken out of the queue before anything is sent, so the entry is gone whatever link.Send
    // does.
    std::string bytes = sends_.begin()->second;
    sends_.erase(sends_.begin());
    for (char c : bytes) link.Send(static_cast<uint8_t>(c));
  }
}

uint64_t ScriptedPeer::NextEventUs() const {
  return sends_.empty() ? kNever : sends_.begin()->first;
}

}  // namespace testhost
