// The inside of the controller model, shared by the files that each play one side of it:
// controller.cpp (the event calendar and the public face), commands.cpp (the command
// interpreter), link.cpp (calls and links with their traffic), traffic.cpp (listen, unproto,
// FEC and RTTY), output.cpp (output pacing, stream markers and flow control), status.cpp (the
// status byte), pages.cpp (help and parameter pages) and mailbox.cpp (mailbox and logbook).
#pragma once

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

#include "ptcsim/controller.h"
#include "ptcsim/world.h"

namespace ptcsim::detail {

enum class Mode { kPactor, kAmtor, kRtty };
enum class Activity { kStandby, kCalling, kLink, kListen, kUnproto, kFec, kRttyTx };
// What a stretch of output is: controller text in command mode carries no marker; the rest is
// marked in terminal mode 3 whenever the kind changes.
enum class Kind { kPlain, kOwn, kReceived, kDelayed };
enum class Phase { kData, kChangeover, kRepeat, kPhasing, kDisconnecting };
// Which state change cancels a scheduled event.
enum class Scope { kGlobal, kActivity, kReset };

// The model's calendar starts on 15 March 1994, 18:00.
inline constexpr int64_t kBaseTime = 8839LL * 86400 + 18 * 3600;
inline constexpr uint64_t kSecond = 1'000'000;
inline constexpr size_t kMaxMessage = 16384;

inline std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

inline std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

inline std::string FirstWord(std::string_view s) {
  s = Trim(s);
  return std::string(s.substr(0, s.find(' ')));
}

inline std::optional<int> Number(std::string_view s) {
  s = Trim(s);
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

inline std::string Pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

inline std::string PadLeft(const std::string& s, size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// A SelCall from a call sign: the first letter and the last three letters.
inline std::string SelcallFrom(const std::string& call) {
  std::string letters;
  for (char c : call)
    if (std::isalpha(static_cast<unsigned char>(c))) letters += c;
  if (letters.size() < 4) letters.append(4 - letters.size(), 'X');
  if (letters.size() == 4) return letters;
  return letters.substr(0, 1) + letters.substr(letters.size() - 3);
}

struct Event {
  uint64_t t;
  uint64_t seq;
  Scope scope;
  uint64_t epoch;
  std::function<void()> fn;
};
struct Later {
  bool operator()(const Event& a, const Event& b) const {
    return a.t != b.t ? a.t > b.t : a.seq > b.seq;
  }
};


struct LogEntry {
  std::string call;
  char mode;
  int64_t start, end;
};

struct Message {
  std::string from, to;
  int64_t when;
  std::string text;
};

struct Param {
  const char* name;
  const char* help;
  int value, lo, hi;
  bool on_off;
};

}  // namespace ptcsim::detail

namespace ptcsim {

struct Controller::Impl {
  using Mode = detail::Mode;
  using Activity = detail::Activity;
  using Kind = detail::Kind;
  using Phase = detail::Phase;
  using Scope = detail::Scope;
  using Event = detail::Event;
  using LogEntry = detail::LogEntry;
  using Message = detail::Message;
  using Param = detail::Param;

  explicit Impl(const Options& o);

  Options opts;
  Rng world_rng, fault_rng, incoming_rng;
  uint64_t byte_us;
  uint64_t cur = 0;

  std::priority_queue<Event, std::vector<Event>, detail::Later> events;
  uint64_t seq = 0;
  uint64_t activity_epoch = 0, reset_epoch = 0;

  // Towards the terminal program.
  std::deque<uint8_t> out;
  std::deque<uint8_t> flow;  // XON/XOFF go ahead of everything
  uint64_t line_free_at = 0;
  bool program_stopped = false;  // the program sent XOFF
  Kind last_kind = Kind::kPlain;
  bool at_line_start = true;
  bool xoff_sent = false;
  bool reply_open = false;  // the 1Eh of a status reply went out, its status byte not yet

  // Controller state.
  Mode mode = Mode::kPactor;
  int term = 0;
  bool command_mode = true;
  std::string cmd_line;
  bool executing = false, suppress_prompt = false;
  bool resetting = false;
  bool incoming_waits_for_poll = false;  // incoming calls begin at the first poll after a reset
  std::string mycall = "NOCALL", myselcall = "NOCL";
  int line_length = 80;
  int rtty_baud = 45;
  bool wru = false;
  std::vector<Param> params;

  bool mail_entry = false;
  std::string mail_to, mail_text;
  std::vector<Message> mailbox;
  std::vector<LogEntry> logbook;

  std::deque<uint8_t> tx;
  std::string text_taken;  // text from the program, for tests
  size_t text_lost = 0;

  Activity activity = Activity::kStandby;
  bool end_wanted = false, preamble = false, unproto_fast = false;
  bool tick_scheduled = false;
  uint64_t last_tick = 0;
  std::string call_target;

  struct Link {
    const Station* peer = nullptr;
    std::string name;
    bool pactor = true, iss = false;
    Phase phase = Phase::kData;
    bool changeover_wanted = false, disconnect_wanted = false, station_hands_back = false;
    std::string station_text;
    size_t transferred = 0, loss_at = 0;
    int turn = 0, station_overs = 0;
    int64_t started = 0;
  } link;

  struct Listen {
    bool pactor = true;
    const Station* from = nullptr;
    const Station* to = nullptr;
    std::string text;
    bool started = false, first = true, error = false;
    bool waiting = true;  // between two overs, or before the first
    int error_id = 0;
  } listen;

  int64_t Clock() const { return detail::kBaseTime + static_cast<int64_t>(cur / detail::kSecond); }
  void At(uint64_t t, Scope scope, std::function<void()> fn) {
    events.push({t, seq++, scope, scope == Scope::kReset ? reset_epoch : activity_epoch, std::move(fn)});
  }
  void After(uint64_t delay, Scope scope, std::function<void()> fn) { At(cur + delay, scope, std::move(fn)); }
  bool Live(const Event& e) const {
    if (e.scope == Scope::kActivity) return e.epoch == activity_epoch;
    if (e.scope == Scope::kReset) return e.epoch == reset_epoch;
    return true;
  }

  // Command-mode output (prompts, answers, errors). In terminal mode 3 it is marked as own
  // text, so that the terminal program shows it with the operator's commands.
  void Plain(std::string_view s) { Emit(term == 3 ? Kind::kOwn : Kind::kPlain, s); }
  void Error(std::string_view s) { Plain("ERROR: " + std::string(s) + "\r"); }

  bool Busy() const {
    return activity == Activity::kCalling || activity == Activity::kLink ||
           activity == Activity::kUnproto || activity == Activity::kFec ||
           activity == Activity::kRttyTx;
  }

  uint64_t ChangeoverUs(bool pactor) const { return pactor ? kPactorChangeoverUs : kAmtorChangeoverUs; }

  char ModeLetter() const { return mode == Mode::kAmtor ? 'A' : mode == Mode::kRtty ? 'R' : 'P'; }

  // The event calendar (controller.cpp).
  void Advance(uint64_t now);

  // Output towards the program: pacing, stream markers, transmit buffer and flow control
  // (output.cpp).
  void Push(uint8_t b);
  void PushFlow(uint8_t b);
  void Emit(Kind kind, std::string_view s);
  void Emit(Kind kind, char c);
  void EmitStar(Kind kind, const std::string& text);
  std::string Prompt() const;
  void UpdateFlow();
  void AddTx(uint8_t c);
  uint8_t PopTx();
  void ClearTx();
  std::optional<uint8_t> TakeOutput(uint64_t now);
  uint64_t NextOutputUs() const;
  void ScheduleGarbage();

  // The status byte (status.cpp).
  uint8_t Status() const;

  // Calls and links (link.cpp).
  void AnnounceConnect(const std::string& text);
  void StartCall(const std::string& call);
  void StopCall();
  void Connect(const Station* st, bool we_called, bool announce = true);
  void StartLinked(const std::string& call);
  void StationTurn();
  bool LinkTick();
  bool Transferred();
  void AnswerWru();
  void StartChangeover();
  void RequestDisconnect();
  void StartDisconnect();
  void EndLink(const std::string& message);
  void SchedulePhasing();
  void ScheduleIncoming();

  // Activities and the traffic without a link: listen, unproto, FEC, RTTY (traffic.cpp).
  void NewActivity(Activity a);
  uint64_t AirPeriodUs() const;
  void EnsureTicking();
  bool Tick();
  void StartListen(bool pactor);
  void NextListenOver();
  bool ListenTick();
  void ScheduleListenError();
  void Resync(int id);
  void StartUnproto(bool fast);
  void StartFec();
  void StartRttyTx();
  void EndTransmission();
  void HardStop();

  // The command interpreter (commands.cpp).
  void Receive(uint8_t b);
  void Changeover();
  void EndOfTransmission();
  void Escape();
  void ConverseChar(uint8_t c);
  void Echo(std::string_view s);
  void CommandChar(uint8_t c);
  void BackToCommandMode();
  void Execute(const std::string& raw);
  void Dispatch(const std::string& word, const std::string& args);
  bool RefuseWhileBusy();
  void ModeCommand(Mode m);
  void TermCommand(const std::string& args);
  void MyCallCommand(const std::string& args);
  void LineCommand(const std::string& args);
  void DisconnectCommand();
  void ListenCommand(const std::string& args);
  void MonitorCommand();
  void UnprotoCommand(const std::string& args);
  void FecCommand();
  void BaudotCommand(const std::string& args);
  void ConnectCommand(const std::string& args);
  void WruCommand(const std::string& args);
  bool ParamCommand(const std::string& word, const std::string& args);
  static std::string ParamValue(const Param& p);
  void Reset();
  std::string Banner() const;

  // Help and parameter pages (pages.cpp).
  std::string ModeName() const;
  void Help();
  void ShowAll();

  // Mailbox and logbook (mailbox.cpp).
  void Log();
  void MailCommand(const std::string& args);
  void MailChar(uint8_t c);
  void StoreMail();
  void MakeHistory();
};

}  // namespace ptcsim
