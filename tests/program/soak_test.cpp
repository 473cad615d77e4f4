// A day at the station: the whole program on the test host against the controller stand-in for
// 24 virtual hours, used as an operator uses it: calls out and calls in, text both ways with
// changeovers, files sent over links, listening, unproto, mode changes, the receive file open all
// day, the logbook on and the device going away and coming back. Checked as it goes: every line
// from a station in the receive file and in the scrollback buffer, every connection once in
// KOBA.LOG, nothing typed or sent lost, the memory arena and the open files steady, and the
// status line telling what the controller last reported.
//
// KOBA_SOAK_HOURS sets another length of the day.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "config/settings.h"
#include "core/program.h"
#include "files/logbook.h"
#include "files/receive_file.h"
#include "files/scrollback.h"
#include "host/test/keys.h"
#include "host/test/test_host.h"
#include "link/receive_stream.h"
#include "pc/dos.h"
#include "program/sent_text.h"
#include "ptcsim/virtual_peer.h"
#include "ptcsim/world.h"
#include "screen/text_windows.h"

namespace {

using testhost::RunResult;
namespace keys = testhost::keys;

constexpr uint64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute;
const std::string kReceiveFile = "DAY.TXT";
constexpr uint32_t kScrollbackBytes = 32768;  // the built-in size of the scrollback buffer

uint64_t SoakHours() {
  if (const char* hours = std::getenv("KOBA_SOAK_HOURS")) return std::max(1, std::atoi(hours));
  return 24;
}

using senttest::AsSent;

std::string TextFile(const std::string& title, int lines) {
  std::string s;
  for (int i = 1; i <= lines; ++i)
    s += title + " LINE " + std::to_string(i) + " OF " + std::to_string(lines) + ", THE QUICK BROWN FOX\r\n";
  return s;
}

// The controller's byte stream to the program, taken apart as the checks need it: the lines the
// stations sent (in received text, without the controller's own '*' lines), the links
// announced, and the last status report.
class StreamWatch {
 public:
  struct Line {
    std::string text;
    uint64_t at_ms;  // when its CR reached the program
  };
  std::deque<Line> for_file, for_buffer;  // lines not yet checked there
  std::vector<std::string> links;         // the calls of "*** CONNECTED TO "
  size_t station_lines = 0, excused_lines = 0;
  size_t to_program = 0, to_peer = 0;
  // The program draws a report before it asks for the next one: the report that had reached it
  // when it last asked is the one the status line shows, as long as no text came after it.
  struct Report {
    uint8_t status = 0;
    uint64_t at_ms = 0;
  };
  std::deque<Report> reports;  // the newest last
  std::optional<Report> shown;  // the report before the program's last request
  uint64_t last_text_ms = 0;
  uint64_t excuse_from_ms = UINT64_MAX, excuse_until_ms = 0;

  void Take(testhost::TestHost& host) {
    for (const auto& w : host.Wire()) {
      if (w.dir == testhost::WireByte::Dir::kToPeer) {
        ++to_peer;
        if (w.byte == ptcsim::kStatusRequest) Asked(w.sent_us / 1000);
        continue;
      }
      ++to_program;
      Byte(w.byte, w.arrive_us / 1000);
    }
    host.ClearWire();
  }

  // Lines that end from from_ms on may be lost (until Until): the device is away, or a command
  // flushes what waits; those already taken apart are let off too.
  void ExcuseFrom(uint64_t from_ms) {
    excuse_from_ms = from_ms;
    excuse_until_ms = UINT64_MAX;
    for (auto* lines : {&for_file, &for_buffer})
      while (!lines->empty() && lines->back().at_ms >= from_ms) {
        if (lines == &for_file) {
          ++excused_lines;
          --station_lines;
        }
        lines->pop_back();
      }
  }
  void Until(uint64_t until_ms) { excuse_until_ms = until_ms; }

 private:
  void Asked(uint64_t at_ms) {
    shown.reset();
    for (auto it = reports.rbegin(); it != reports.rend(); ++it)
      if (it->at_ms <= at_ms) {
        shown = *it;
        break;
      }
  }

  void Byte(uint8_t b, uint64_t at_ms) {
    if (status_next_) {
      status_next_ = false;
      reports.push_back({b, at_ms});
      if (reports.size() > 8) reports.pop_front();
      return;
    }
    if (b == ptcsim::kXon || b == ptcsim::kXoff) return;
    if (b == ptcsim::kStatusRequest) {
      status_next_ = true;
      return;
    }
    last_text_ms = at_ms;
    if (b == ptcsim::kOwnText || b == ptcsim::kReceivedText || b == ptcsim::kDelayedText) {
      // A line broken by another stream's text is not one piece anywhere.
      if (b != kind_) line_.clear();
      kind_ = b;
      return;
    }
    if (kind_ != ptcsim::kReceivedText) return;
    if (b != '\r') {
      line_ += static_cast<char>(b);
      return;
    }
    const std::string tag = "*** CONNECTED TO ";
    if (line_.compare(0, tag.size(), tag) == 0) {
      links.push_back(line_.substr(tag.size()));
    } else if (!line_.empty() && line_.find('*') == std::string::npos) {
      if (at_ms >= excuse_from_ms && at_ms <= excuse_until_ms) {
        ++excused_lines;
      } else {
        ++station_lines;
        for_file.push_back({line_, at_ms});
        for_buffer.push_back({line_, at_ms});
      }
    }
    line_.clear();
  }

  uint8_t kind_ = 0;
  bool status_next_ = false;
  std::string line_;
};

// The status line as the design draws it for a status byte, from column 1 through the
// receive-file notice; op_mode and link_state are what the program has been told.
std::string ExpectedStatusLine(uint8_t status, char op_mode, char link_state, const std::string& call,
                               bool word_out, bool receive_file) {
  const unsigned link = status >> 4 & 7, protocol = status & 7;
  const bool transmitting = (status & 8) != 0;
  static const char* const kProtocols[] = {"ERROR", "REQU ", "TRAF ", "IDLE ",
                                           "OVER ", "PHASE", "SYNC ", "IGNOR"};
  std::string link_text;
  switch (link) {
    case 0: case 7: link_text = link_state == 'C' ? "CALLING " : "  STB   "; break;
    case 1: case 2: link_text = "CONNECT "; break;
    case 3: link_text = "  FEC   "; break;
    case 4: link_text = "Unpro(L)"; break;
    case 5: link_text = "  45    "; break;
    case 6: link_text = " LISTEN "; break;
  }
  std::string line = " F1=Help ";
  line += op_mode == 'A' ? " AMTOR  " : op_mode == 'B' ? "  RTTY  " : " PACTOR ";
  line += " " + link_text;
  if (link_state == 'C' || link_state == 'K') {
    std::string c = call.substr(0, 7);
    line += " " + c + std::string(7 - c.size(), ' ');
  } else {
    line += std::string(8, ' ');
  }
  line += std::string(" ") + kProtocols[protocol] + " ";
  if (transmitting) line += " TRANSM.";
  if (link_text == "  STB   " || (link_state == 'S' && op_mode != 'B')) line += std::string(8, ' ');
  else if (!transmitting) line += " RECEIV.";
  line += word_out ? " WO On " : " WO Off";
  if (receive_file) line += "   Receive file OPEN   ";
  return line.substr(0, 80);
}

// One thing the operator waits for and then does.
struct Step {
  std::string name;
  std::function<bool()> ready;
  std::function<void()> act;
  uint64_t limit_ms = 15 * kMinute;
};

class Soak {
 public:
  explicit Soak(uint64_t hours) : end_ms_(hours * kHour + kMinute), peer_(Options()) {
    host_.AttachPeer(1, peer_);
    host_.SetStartTime(pc::DateTime{1996, 3, 4, 0, 0, 0, 0, 0});
    for (int i = 0; i < 3; ++i) {
      std::string name = "QTC" + std::to_string(i + 1) + ".TXT";
      std::string text = TextFile(name, 10 + 25 * i);
      host_.WriteFile(name, text);
      files_.push_back({name, AsSent(text)});
    }
    // The stations the stand-in knows.
    for (const auto& st : ptcsim::Stations()) stations_.push_back(&st);
    // The device goes away in standby, in a link, while listening and in standby again.
    losses_ = {{hours * kHour * 1 / 8, 'S'}, {hours * kHour * 3 / 8, 'K'},
               {hours * kHour * 5 / 8, 'L'}, {hours * kHour * 7 / 8, 'S'}};
  }

  void Go() {
    host_.SetTimeLimit(end_ms_ + 30 * kMinute);
    host_.StopWhen([this] { return Tick(); });
    const auto started = std::chrono::steady_clock::now();
    RunResult r = host_.Run([this] { code_ = koba::ProgramRun(); });
    real_s_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    watch_.Take(host_);
    EXPECT_EQ(r.end, RunResult::End::kReturned)
        << r.Describe() << " at step " << (steps_.empty() ? "-" : steps_.front().name) << "\n"
        << host_.ScreenText();
    EXPECT_EQ(code_, 0);
    EXPECT_TRUE(finished_) << "the day did not end in order";
  }

  void Report() const {
    const auto& ptc = peer_.controller();
    std::printf("soak: %.1f virtual hours in %.1f s real time\n", host_.NowMs() / double(kHour), real_s_);
    std::printf("  connections            %zu (%zu called by us, %zu calls unanswered)\n",
                watch_.links.size(), calls_made_, calls_unanswered_);
    std::printf("  bytes to the controller %zu, from it %zu\n", watch_.to_peer, watch_.to_program);
    std::printf("  text the controller took %zu bytes, lost %zu\n", ptc.TextTaken().size(), ptc.TextLost());
    std::printf("  lines received         %zu checked in file and buffer, %zu let off (device away, flushed)\n",
                watch_.station_lines, watch_.excused_lines);
    std::printf("  files sent             %zu\n", files_sent_);
    std::printf("  listens %zu, unproto %zu, RTTY %zu, AMTOR links %zu\n", listens_, unprotos_, rttys_, amtor_calls_);
    std::printf("  device losses          %zu\n", losses_done_);
    std::printf("  status line checks     %zu, arena checks %zu\n", status_checks_, steady_checks_);
  }

  size_t Failures() const { return failures_; }
  size_t Connections() const { return watch_.links.size(); }
  size_t LossesDone() const { return losses_done_; }
  size_t StatusChecks() const { return status_checks_; }
  size_t SteadyChecks() const { return steady_checks_; }
  size_t FullBufferChecks() const { return full_buffer_checks_; }
  size_t FilesSent() const { return files_sent_; }
  size_t Lines() const { return watch_.station_lines; }
  testhost::TestHost& Host() { return host_; }
  const ptcsim::Controller& Ptc() const { return peer_.controller(); }
  const std::vector<std::string>& Typed() const { return typed_; }

 private:
  static ptcsim::Options Options() {
    ptcsim::Options o;
    o.seed = 1996;
    o.incoming_calls = true;
    o.incoming_mean_s = 40 * 60;
    return o;
  }

  // --- what the operator sees

  uint8_t Status() const { return peer_.controller().Status(); }
  ptcsim::LinkCode Link() const { return ptcsim::StatusLink(Status()); }
  bool InLink() const { return Link() == ptcsim::LinkCode::kPactor || Link() == ptcsim::LinkCode::kAmtor; }
  bool Standby() const { return Link() == ptcsim::LinkCode::kStandby; }
  // No key waits and the status line is in its place (no message, prompt or window over it).
  bool Calm() const {
    return host_.KeysWaiting() == 0 && host_.Text(1, host_.Rows(), 9) == " F1=Help ";
  }
  bool Excused() const {
    const uint64_t until = watch_.excuse_until_ms;
    return until == UINT64_MAX || host_.NowMs() <= until + 2 * kSecond;
  }
  bool OurTurn() const {
    return InLink() && ptcsim::StatusTransmitting(Status()) && koba::Transmitting &&
           koba::LinkState == 'K' && Calm();
  }

  // Keys as the operator presses them; the status line is looked at again once a report has
  // come after them (a command changes what it shows at its next drawing).
  void Press(pc::KeyEvent key) {
    host_.Press(key);
    last_key_ms_ = host_.NowMs();
  }
  void Type(const std::string& text) {
    host_.Type(text);
    last_key_ms_ = host_.NowMs();
  }
  void Say(const std::string& text) {
    Type(text + "\r");
    typed_.push_back(text + "\r");
  }

  void Fail(const std::string& what) {
    ++failures_;
    ADD_FAILURE() << what << " at " << host_.NowMs() / 1000 << " s\n" << host_.ScreenText();
  }

  // --- the day, step by step

  bool Tick() {
    const uint64_t now = host_.NowMs();
    if (now < next_tick_) return false;
    next_tick_ = now + 20;
    watch_.Take(host_);
    // The program takes the call from a connect line in PACTOR only.
    for (; links_seen_ < watch_.links.size(); ++links_seen_)
      if (mode_ == 'P') partner_ = watch_.links[links_seen_];
    if (koba::LinkState != ' ' && now > 15 * kSecond) CheckQuiet();
    if (failures_ >= 5) return true;  // the rest of the day would only repeat it
    if (!qso_ && !finished_ && InLink() && koba::LinkState == 'K' && !Excused()) {
      steps_.clear();  // a station calls: whatever the operator meant to do waits
      step_since_ = 0;
      Qso(false);
    }
    if (steps_.empty()) Plan();
    Step& step = steps_.front();
    if (step_since_ == 0) step_since_ = now;
    if (step.ready()) {
      Step done = std::move(step);
      steps_.pop_front();
      step_since_ = 0;
      done.act();
    } else if (now - step_since_ > step.limit_ms) {
      Fail("waited too long for: " + step.name);
      steps_.clear();
      step_since_ = 0;
      Recover();
    }
    return false;
  }

  void Push(Step step) { steps_.push_back(std::move(step)); }
  void PushFront(std::vector<Step> steps) {
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) steps_.push_front(std::move(*it));
  }

  uint64_t Random(uint64_t lo, uint64_t hi) { return std::uniform_int_distribution<uint64_t>(lo, hi)(rng_); }

  void Plan() {
    const uint64_t now = host_.NowMs();
    if (!started_) {
      started_ = true;
      Push({"set up", [this] { return koba::LinkState == 'S' && Calm() && host_.NowMs() > 12 * kSecond; },
            [this] {
              koba::Settings.DiskLog = "ON";  // as KOBA.INI would have it
              OpenReceiveFile(false);
            }});
      return;
    }
    if (now >= end_ms_) {
      EndOfDay();
      return;
    }
    if (mode_ != 'P') {
      Key(keys::F(2), 'P', false);
      PushStandby("back in PACTOR");
      return;
    }
    if (next_loss_ < losses_.size() && now >= losses_[next_loss_].at_ms) {
      lose_in_ = losses_[next_loss_++].where;
      if (lose_in_ == 'S') {
        lose_in_ = 0;
        LoseDevice();
        return;
      }
    }
    // A pause in standby, in which a station may call.
    const uint64_t until = now + Random(2, 12) * kMinute;
    Push({"pause", [this, until] { return host_.NowMs() >= until || (InLink() && koba::LinkState == 'K'); },
          [this] {
            if (InLink()) Qso(false);
            else if (lose_in_ == 'K') Call('P');
            else if (lose_in_ == 'L') Listen();
            else Activity();
          },
          20 * kMinute});
  }

  void Activity() {
    const uint64_t pick = Random(1, 100);
    if (pick <= 40) Call('P');
    else if (pick <= 55) Call('A');
    else if (pick <= 70) Listen();
    else if (pick <= 82) Unproto();
    else if (pick <= 90) Rtty();
    else CallUnknown();
  }

  // Waits for standby after what the operator ended.
  void PushStandby(const std::string& name) {
    Push({name, [this] { return Standby() && koba::LinkState == 'S' && Calm(); },
          [this] {
            qso_ = false;
            partner_.clear();
          }});
  }

  // A mode key: the mode and word-out mode it leaves behind.
  void Key(pc::KeyEvent key, char mode, bool word_out) {
    Press(key);
    mode_ = mode;
    word_out_ = word_out;
  }

  // F5 and the call at its prompt.
  void F5(const std::string& call) {
    Push({"F5", [this] { return Calm(); }, [this] { Press(keys::F(5)); }});
    Push({"the call prompt", [this] { return host_.RowText(11).find("Connect to:") != std::string::npos; },
          [this, call] {
            Type(call + "\r");
            partner_ = call;
            ++calls_made_;
          }});
  }

  void Call(char mode) {
    const ptcsim::Station* st = stations_[Random(0, stations_.size() - 1)];
    if (mode == 'A') {
      Key(keys::F(3), 'A', true);
      ++amtor_calls_;
      Push({"AMTOR standby", [this] { return koba::OpMode == 'A' && Standby() && Calm(); }, [] {}});
    }
    F5(mode == 'A' ? st->selcall : st->call);
    Qso(true);
  }

  void CallUnknown() {
    F5("XX9ZZZ");
    Push({"calling", [this] { return Link() == ptcsim::LinkCode::kCalling; }, [] {}});
    Push({"no answer", [this] { return Standby() && koba::LinkState == 'S' && Calm(); },
          [this] {
            ++calls_unanswered_;
            partner_.clear();
          }});
  }

  // A contact, from the moment the link is up (or being called up) until standby again.
  void Qso(bool we_called) {
    qso_ = true;
    Push({"connected", [this] { return InLink() && koba::LinkState == 'K'; },
          [this, we_called] {
            qso_lines_ = watch_.station_lines;
            const std::string call = watch_.links.empty() ? "" : watch_.links.back();
            // No call on the status line (a station that called in AMTOR): Alt-K gives it.
            if (host_.Text(28, host_.Rows(), 7) == std::string(7, ' ')) {
              Press(keys::Alt('k'));
              Push({"the partner's call", [this] {
                      return host_.RowText(12).find("Call of your QSO partner") != std::string::npos;
                    },
                    [this, call] {
                      Type(call + "\r");
                      partner_ = call;
                    }});
            }
            overs_left_ = static_cast<int>(Random(2, 4));
            Turn(we_called);
          },
          2 * kMinute});
  }

  // Waits for the direction to come to us after the station's over (at once, when we called),
  // then says something and hands over, or ends the contact.
  void Turn(bool first_of_ours) {
    const size_t heard = qso_lines_;
    Push({"our turn",
          [this, heard, first_of_ours] {
            if (!InLink()) return true;  // the link went
            return OurTurn() && (first_of_ours || watch_.station_lines > heard);
          },
          [this] {
            if (!InLink()) {
              PushStandby("standby after the link went");
              return;
            }
            qso_lines_ = watch_.station_lines;
            const std::string call = watch_.links.empty() ? "OM" : watch_.links.back();
            if (overs_left_-- <= 0) {
              Say("TNX FER THE QSO " + call + ", 73 ES GUD DX");
              Push({"disconnect", [this] { return Calm(); },
                    [this] {
                      // F2 ends a PACTOR link, F3 an AMTOR one; either forgets the call.
                      Press(Link() == ptcsim::LinkCode::kAmtor ? keys::F(3) : keys::F(2));
                      partner_.clear();
                    }});
              PushStandby("standby after the disconnect");
              return;
            }
            Say(call + " DE KOBA, OVER NR " + std::to_string(++overs_));
            Say("ALL OK HERE, THE PTC RUNS ALL DAY LONG.");
            if (Random(1, 3) == 1) SendFile();
            Push({"handing over", [this] { return Calm(); },
                  [this] {
                    Press(keys::kEnd);
                    if (lose_in_ == 'K') {
                      lose_in_ = 0;
                      const size_t heard_now = watch_.station_lines;
                      Push({"the station's over under way",
                            [this, heard_now] { return watch_.station_lines >= heard_now + 2 || !InLink(); },
                            [this] { LoseDevice(); }});
                      return;
                    }
                    Turn(false);
                  }});
          }});
  }

  // Alt-F and the name; the file of the day is appended to.
  void OpenReceiveFile(bool again) {
    Press(keys::Alt('f'));
    Type(kReceiveFile + "\r");
    std::vector<Step> steps;
    if (again)
      steps.push_back({"append?", [this] { return host_.RowText(13).find("Append to file ? (y/n)") != std::string::npos; },
            [this] { Press(keys::Char('y')); }});
    steps.push_back({"receive file open", [this] { return koba::ReceiveFileIsOpen && Calm(); },
                     [this] {
                       if (rx_open_) return;
                       rx_open_ = true;
                       closed_.back().second = host_.NowMs();
                     }});
    PushFront(std::move(steps));  // before anything else the operator meant to do
  }

  // The program closed the receive file: the operator notes it and opens it again.
  void ReceiveFileClosed() {
    if (!rx_open_) return;
    rx_open_ = false;
    closed_.push_back({host_.NowMs(), UINT64_MAX});
  }

  // Alt-S and a file from the picker; then until every byte of it is with the controller.
  void SendFile() {
    const auto& [name, text] = files_[Random(0, files_.size() - 1)];
    Push({"Alt-S", [this] { return Calm(); },
          [this] {
            taken_before_ = peer_.controller().TextTaken().size();
            ReceiveFileClosed();  // sending a file closes it first
            Press(keys::Alt('s'));
          }});
    Push({"the picker", [this] { return host_.Text(44, 10, 15) == " Transmit File "; },
          [this, name = name] { Choose(name); }});
    Push({"the file sent",
          [this, size = text.size()] {
            return !koba::FileSending && Calm() && peer_.controller().TextTaken().size() >= taken_before_ + size;
          },
          [this, text = text] {
            typed_.push_back(text);
            ++files_sent_;
            OpenReceiveFile(true);
          }});
  }

  // Marks the named entry of the picker's first page and takes it.
  void Choose(const std::string& name) {
    for (int row = 10; row <= 19; ++row) {
      std::string entry = host_.Text(19, row, 12);
      entry.erase(entry.find_last_not_of(' ') + 1);
      if (entry == name) {
        for (int i = 10; i < row; ++i) Press(keys::kDown);
        Press(keys::kEnter);
        return;
      }
    }
    Fail(name + " not in the picker");
    Press(keys::kEsc);
  }

  void Listen() {
    ++listens_;
    Press(keys::F(6));
    Push({"listening", [this] { return Link() == ptcsim::LinkCode::kListen && koba::LinkState == 'L'; },
          [this] {
            const uint64_t until = host_.NowMs() + Random(2, 6) * kMinute;
            Push({"heard enough", [this, until] { return host_.NowMs() >= until && Calm(); },
                  [this] {
                    if (lose_in_ == 'L') {
                      lose_in_ = 0;
                      LoseDevice();
                      return;
                    }
                    // What is still coming in, and what waits in the ring, is flushed with
                    // the command, as designed.
                    watch_.ExcuseFrom(host_.NowMs() - kSecond);
                    Press(keys::F(6));
                    Push({"standby after listening",
                          [this] { return Standby() && koba::LinkState == 'S' && Calm(); },
                          [this] { watch_.Until(host_.NowMs()); }});
                  },
                  10 * kMinute});
          },
          kMinute});
  }

  void Unproto() {
    ++unprotos_;
    Key(keys::F(7), 'P', true);
    Push({"unproto", [this] { return Link() == ptcsim::LinkCode::kUnproto && koba::LinkState == 'U' && Calm(); },
          [this] {
            Say("CQ CQ CQ DE KOBA KOBA KOBA, UNPROTO TEST");
            Say("PSE K");
            Push({"text out", [this] { return Calm() && peer_.controller().TxBufferFill() == 0; },
                  [this] {
                    Key(keys::F(7), 'P', false);
                    PushStandby("standby after unproto");
                  }});
          },
          kMinute});
  }

  void Rtty() {
    ++rttys_;
    Key(keys::F(4), 'B', true);
    Push({"the baud rate", [this] { return host_.RowText(12).find("RTTY  BaudRate") != std::string::npos; },
          [this] { Type("\r"); }});  // 45 Bd, as it stands
    Push({"RTTY standby", [this] { return Link() == ptcsim::LinkCode::kRtty && koba::OpMode == 'B' && Calm(); },
          [this] {
            const uint64_t until = host_.NowMs() + Random(1, 3) * kMinute;
            Push({"RTTY enough", [this, until] { return host_.NowMs() >= until && Calm(); }, [] {}});
          },
          kMinute});
  }

  void LoseDevice() {
    host_.SetLineAlive(1, false);
    ++losses_done_;
    ReceiveFileClosed();  // the new set-up closes it
    const uint64_t back = host_.NowMs() + Random(20, 90) * kSecond;
    watch_.ExcuseFrom(host_.NowMs());
    // The set-up brings the controller back into PACTOR standby, word-out mode off.
    mode_ = 'P';
    word_out_ = false;
    partner_.clear();
    steps_.clear();
    step_since_ = 0;
    Push({"device away", [this, back] { return host_.NowMs() >= back; },
          [this] { host_.SetLineAlive(1, true); }});
    Push({"set up again", [this] { return Standby() && koba::LinkState == 'S' && Calm(); },
          [this] {
            watch_.Until(host_.NowMs() + 3 * kSecond);
            qso_ = false;
            if (!koba::ReceiveFileIsOpen) OpenReceiveFile(true);
          },
          2 * kMinute});
  }

  void Recover() {
    Press(keys::CtrlF(2));  // the hard disconnect, in PACTOR
    Press(keys::CtrlF(3));  // and in AMTOR
    Key(keys::F(2), 'P', false);
    PushStandby("standby after a hard stop");
  }

  void EndOfDay() {
    Push({"receive file closed", [this] { return Calm(); }, [this] { Press(keys::Alt('f')); }});
    Push({"closed", [this] { return !koba::ReceiveFileIsOpen && Calm(); },
          [this] {
            rx_open_ = false;
            CheckFiles(true);
            finished_ = true;
            Press(keys::Alt('x'));
            Press(keys::Char('y'));
          }});
    Push({"ending", [] { return false; }, [] {}, 10 * kMinute});
  }

  // --- the checks, at every quiet moment

  void CheckQuiet() {
    const uint64_t now = host_.NowMs();
    // The report the program has drawn, with nothing after it that would change the line
    // (received text marks TRAF, a newer report may be under way).
    const auto& shown = watch_.shown;
    if (Excused() || !Calm() || finished_ || !shown || watch_.last_text_ms >= shown->at_ms ||
        shown->at_ms <= last_key_ms_ ||
        watch_.reports.back().status != shown->status)
      return;
    CheckStatusLine();
    if (now >= next_file_check_) {
      next_file_check_ = now + 10 * kSecond;
      CheckFiles(false);
    }
    if (Standby() && koba::LinkState == 'S') CheckSteady();
  }

  void CheckStatusLine() {
    const uint8_t s = watch_.shown->status;
    if (ptcsim::StatusProtocol(s) == ptcsim::Protocol::kPhase) return;  // shown once, blinking
    const unsigned link = s >> 4 & 7;
    const char mode = link == 1 || link == 3 ? 'A' : link == 2 ? 'P' : mode_;
    // Word-out mode is chosen when a link comes up.
    if (link != last_link_ && link == 1) word_out_ = true;
    if (link != last_link_ && link == 2) word_out_ = false;
    last_link_ = link;
    const char state = link == 1 || link == 2 ? 'K' : link == 6 ? 'L' : link == 7 ? 'C' : link == 4 ? 'U' : 'S';
    // A PACTOR link's call comes from the connect line, an AMTOR one's from F5 or Alt-K.
    const std::string call = partner_;
    const std::string want = ExpectedStatusLine(s, mode, state, call, word_out_, rx_open_);
    const std::string row = host_.RowText(host_.Rows()).substr(0, want.size());
    ++status_checks_;
    if (row != want && ++status_mismatches_ <= 3)
      Fail("status line for the report " + testhost::Visible(std::string(1, char(s))) + " at " +
           std::to_string(watch_.shown->at_ms) + " ms, the program's " + koba::StatusBits + " " + koba::LinkState +
           " [" + koba::PartnerCall + "]" +
           "\n got  [" +
           row + "]\n want [" + want + "]");
  }

  // The lines received so far are in the receive file, in order; the recent ones in the
  // scrollback buffer; and KOBA.LOG has a line for every connection that has ended.
  void CheckFiles(bool all) {
    const uint64_t settled = host_.NowMs() - 500;
    std::ifstream in(host_.Path(kReceiveFile), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(file_pos_));
    std::string rest((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = 0;
    while (!watch_.for_file.empty() && (all || watch_.for_file.front().at_ms <= settled)) {
      const uint64_t line_ms = watch_.for_file.front().at_ms;
      if (std::any_of(closed_.begin(), closed_.end(),
                      [line_ms](const auto& c) { return line_ms >= c.first && line_ms <= c.second; })) {
        watch_.for_file.pop_front();  // received while the file was closed
        continue;
      }
      const std::string wanted = watch_.for_file.front().text + "\r\n";
      size_t found = rest.find(wanted, at);
      if (found == std::string::npos) {
        Fail("not in the receive file: " + watch_.for_file.front().text);
        watch_.for_file.clear();
        break;
      }
      at = found + wanted.size();
      watch_.for_file.pop_front();
    }
    file_pos_ += at;

    // The buffer's text without its soft breaks, searched from the newest line back over the
    // half of it that recent lines surely fill.
    std::string stored;
    for (char c : ScrollbackText())
      if (c != 0) stored += c;
    size_t end = stored.size(), span = 0;
    while (!watch_.for_buffer.empty() && watch_.for_buffer.back().at_ms <= settled) {
      const std::string wanted = watch_.for_buffer.back().text + "\r\n";
      span += wanted.size();
      if (span > kScrollbackBytes / 2) break;
      size_t found = end >= wanted.size() ? stored.rfind(wanted, end - wanted.size()) : std::string::npos;
      if (found == std::string::npos) {
        Fail("not in the scrollback buffer: " + watch_.for_buffer.back().text);
        break;
      }
      end = found;
      watch_.for_buffer.pop_back();
    }
    // Older lines than those found have gone round the buffer or were checked before.
    while (!watch_.for_buffer.empty() && watch_.for_buffer.front().at_ms <= settled) watch_.for_buffer.pop_front();

    if (Standby() && koba::LinkState == 'S') CheckLog();
  }

  // The scrollback buffer of the built-in size, 32768 bytes at offsets 1 to 32768 of its block
  // (offset 0 is never used): until it is full the text runs from position 1 on; once full, it
  // runs from the oldest byte to position 32768 and on from position 1.
  std::string ScrollbackText() {
    const auto& sb = koba::Scrollback;
    if (koba::Settings.ScrollbackSize != kScrollbackBytes || sb.Count > kScrollbackBytes) {
      Fail("a scrollback buffer of " + std::to_string(koba::Settings.ScrollbackSize) +
           " bytes holds " + std::to_string(sb.Count));
      return "";
    }
    const char* block = reinterpret_cast<const char*>(pc::dos::MemPtr(sb.Segment));
    if (block[0] != 0) Fail("the scrollback buffer wrote offset 0");
    if (sb.Count < kScrollbackBytes) {
      if (sb.Head != 1 || sb.Tail != 1 + sb.Count)
        Fail("the scrollback buffer holds " + std::to_string(sb.Count) + " bytes from " +
             std::to_string(sb.Head) + " to " + std::to_string(sb.Tail));
      return std::string(block + 1, sb.Count);
    }
    ++full_buffer_checks_;
    if (sb.Head != sb.Tail)
      Fail("the full scrollback buffer has its oldest byte at " + std::to_string(sb.Head) +
           " and its next at " + std::to_string(sb.Tail));
    return std::string(block + sb.Head, block + 32769) + std::string(block + 1, block + sb.Head);
  }

  void CheckLog() {
    std::string log = host_.ReadFile("KOBA.LOG").value_or("");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = log.find("\r\n", at)) != std::string::npos; at = end + 2)
      lines.push_back(log.substr(at, end - at));
    if (lines.size() != watch_.links.size() && ++log_mismatches_ <= 3) {
      Fail("KOBA.LOG has " + std::to_string(lines.size()) + " lines for " +
           std::to_string(watch_.links.size()) + " connections:\n" + log);
      return;
    }
    for (size_t i = logged_; i < lines.size(); ++i) {
      std::istringstream fields(lines[i]);
      std::string call, mode;
      fields >> call >> mode;
      if (call != watch_.links[i] || (mode != "P" && mode != "A")) Fail("KOBA.LOG line " + lines[i] + " for " + watch_.links[i]);
      if (lines[i].find("...") == std::string::npos) Fail("KOBA.LOG line not completed: " + lines[i]);
    }
    logged_ = lines.size();
  }

  // The arena and the open files are what they were at the first quiet standby.
  void CheckSteady() {
    const uint16_t avail = pc::dos::MaxAvail();
    const int open = host_.PosixFs().OpenCount();
    if (steady_checks_++ == 0) {
      avail_ = avail;
      open_ = open;
      return;
    }
    if ((avail != avail_ || open != open_) && ++steady_mismatches_ <= 3)
      Fail("in standby the arena has " + std::to_string(avail) + " paragraphs free (at first " +
           std::to_string(avail_) + "), " + std::to_string(open) + " files open (at first " +
           std::to_string(open_) + ")");
  }

  struct Loss {
    uint64_t at_ms;
    char where;  // 'S' standby, 'K' in a link, 'L' listening
  };

  testhost::TestHost host_;
  uint64_t end_ms_;
  mutable ptcsim::VirtualPeer peer_;  // its model is only looked at
  std::mt19937_64 rng_{20260101};
  StreamWatch watch_;
  std::deque<Step> steps_;
  uint64_t step_since_ = 0, next_tick_ = 0, next_file_check_ = 0;
  bool started_ = false, finished_ = false, qso_ = false;
  int code_ = -1;
  double real_s_ = 0;
  std::vector<std::pair<std::string, std::string>> files_;  // name, the text as sent
  std::vector<const ptcsim::Station*> stations_;
  std::vector<Loss> losses_;
  size_t next_loss_ = 0;
  char lose_in_ = 0;
  char mode_ = 'P';  // chosen with F2, F3 or F4
  unsigned last_link_ = 0;
  std::string partner_;  // the call the operator gave or the status line shows
  size_t links_seen_ = 0;
  uint64_t last_key_ms_ = 0;
  bool word_out_ = false;
  bool rx_open_ = false;
  std::vector<std::pair<uint64_t, uint64_t>> closed_{{0, UINT64_MAX}};  // the receive file closed
  size_t qso_lines_ = 0, taken_before_ = 0;
  int overs_left_ = 0, overs_ = 0;
  std::vector<std::string> typed_;
  size_t file_pos_ = 0, logged_ = 0;
  uint16_t avail_ = 0;
  int open_ = 0;
  size_t failures_ = 0, status_mismatches_ = 0, log_mismatches_ = 0, steady_mismatches_ = 0;
  size_t calls_made_ = 0, calls_unanswered_ = 0, files_sent_ = 0, losses_done_ = 0;
  size_t listens_ = 0, unprotos_ = 0, rttys_ = 0, amtor_calls_ = 0;
  size_t status_checks_ = 0, steady_checks_ = 0, full_buffer_checks_ = 0;
};

TEST(Soak, ADayAtTheStation) {
  const uint64_t hours = SoakHours();
  Soak soak(hours);
  soak.Go();
  soak.Report();

  EXPECT_EQ(soak.Failures(), 0u);
  // The day was the day it was meant to be.
  EXPECT_GE(soak.Connections(), hours);
  EXPECT_EQ(soak.LossesDone(), 4u);
  EXPECT_GE(soak.FilesSent(), hours / 4);
  EXPECT_GE(soak.Lines(), 20 * hours);
  EXPECT_GE(soak.StatusChecks(), 100 * hours);
  EXPECT_GE(soak.SteadyChecks(), 10 * hours);
  EXPECT_GT(soak.FullBufferChecks(), 0u) << "the scrollback buffer never went round";

  // Everything typed and every file sent reached the controller, in order and once.
  const std::string& taken = soak.Ptc().TextTaken();
  EXPECT_EQ(soak.Ptc().TextLost(), 0u);
  size_t at = 0;
  for (const std::string& text : soak.Typed()) {
    size_t found = taken.find(text, at);
    ASSERT_NE(found, std::string::npos) << "never reached the controller: " << text;
    at = found + text.size();
  }
  EXPECT_EQ(soak.Host().PosixFs().OpenCount(), 0) << "every file closed at the end";
}

}  // namespace
