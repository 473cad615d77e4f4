#include "ptcsim/controller.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <deque>
#include <functional>
#include <queue>
#include <string_view>
#include <vector>

#include "ptcsim/world.h"

namespace ptcsim {
namespace {

enum class Mode { kPactor, kAmtor, kRtty };
enum class Activity { kStandby, kCalling, kLink, kListen, kUnproto, kFec, kRttyTx };
// What a stretch of output is: controller text in command mode carries no marker; the rest is
// marked in terminal mode 3 whenever the kind changes.
enum class Kind { kPlain, kOwn, kReceived, kDelayed };
enum class Phase { kData, kChangeover, kRepeat, kPhasing, kDisconnecting };
// Which state change cancels a scheduled event.
enum class Scope { kGlobal, kActivity, kReset };

// The model's calendar starts on 15 March 1994, 18:00.
constexpr int64_t kBaseTime = 8839LL * 86400 + 18 * 3600;
constexpr uint64_t kSecond = 1'000'000;
constexpr size_t kMaxMessage = 16384;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string FirstWord(std::string_view s) {
  s = Trim(s);
  return std::string(s.substr(0, s.find(' ')));
}

std::optional<int> Number(std::string_view s) {
  s = Trim(s);
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

std::string Pad(std::string s, size_t width) {
  if (s.size() < width) s.append(width - s.size(), ' ');
  return s;
}

std::string PadLeft(const std::string& s, size_t width) {
  return s.size() < width ? std::string(width - s.size(), ' ') + s : s;
}

// A SelCall from a call sign: the first letter and the last three letters.
std::string SelcallFrom(const std::string& call) {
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

struct OutByte {
  uint8_t byte;
  bool gap_after;  // the line stays quiet for kStarLineGapUs after it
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

struct HelpEntry {
  const char* usage;
  const char* text;
  const char* modes;  // 'P', 'A', 'R' for the modes whose help lists it
};

constexpr HelpEntry kHelp[] = {
    {"PT", "PACTOR standby", "PAR"},
    {"AM", "AMTOR standby", "PAR"},
    {"BAU <rate>", "RTTY (Baudot) standby at <rate> baud, 30-300", "PAR"},
    {"C <call>", "connect to <call>", "P"},
    {"C <selcall>", "connect to the station with this 4-letter SelCall", "A"},
    {"D", "disconnect once the transmit buffer is sent", "PA"},
    {"DD", "hard disconnect: ends any link, call or transmission now", "PAR"},
    {"L 1 / L 0", "listen to other PACTOR links on / off", "P"},
    {"MON", "monitor other AMTOR links (end with dd)", "A"},
    {"U / U 2", "unproto transmission at 100 / 200 Bd (end with dd)", "P"},
    {"FEC", "FEC broadcast transmission (end with dd)", "A"},
    {"CLR", "clear the transmit buffer", "PAR"},
    {"MYc <call>", "own call sign", "PR"},
    {"MYc <call>", "own SelCall (4 letters, or made from the call)", "A"},
    {"Term <n>", "terminal mode 0-5; mode 3 marks text and reports status", "PAR"},
    {"LIn <n>", "line length for the monitor, 1-255", "PAR"},
    {"WRU ON / OFF", "answer a WRU request with own call automatically", "PA"},
    {"SHOW ALL", "list all parameters", "PAR"},
    {"LOG", "logbook of the last connections", "PAR"},
    {"B", "mailbox: list the messages", "PAR"},
    {"B <nr>", "mailbox: read message <nr>", "PAR"},
    {"B <call>", "mailbox: write a message for <call>, end it with ESC", "PAR"},
    {"RESET", "restart the controller", "PAR"},
    {"HELP", "this list", "PAR"},
};

}  // namespace

struct Controller::Impl {
  explicit Impl(const Options& o);

  Options opts;
  Rng world_rng, fault_rng, incoming_rng;
  uint64_t byte_us;
  uint64_t cur = 0;

  std::priority_queue<Event, std::vector<Event>, Later> events;
  uint64_t seq = 0;
  uint64_t activity_epoch = 0, reset_epoch = 0;

  // Towards the terminal program.
  std::deque<OutByte> out;
  std::deque<uint8_t> flow;  // XON/XOFF go ahead of everything
  uint64_t line_free_at = 0;
  bool program_stopped = false;  // the program sent XOFF
  Kind last_kind = Kind::kPlain;
  bool at_line_start = true;
  bool xoff_sent = false;

  // Controller state.
  Mode mode = Mode::kPactor;
  int term = 0;
  bool command_mode = true;
  std::string cmd_line;
  std::string pending_announce;  // a link announcement waiting for the next status report
  bool executing = false, suppress_prompt = false;
  bool resetting = false;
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

  // --- time and events
  int64_t Clock() const { return kBaseTime + static_cast<int64_t>(cur / kSecond); }
  void At(uint64_t t, Scope scope, std::function<void()> fn) {
    events.push({t, seq++, scope, scope == Scope::kReset ? reset_epoch : activity_epoch, std::move(fn)});
  }
  void After(uint64_t delay, Scope scope, std::function<void()> fn) { At(cur + delay, scope, std::move(fn)); }
  bool Live(const Event& e) const {
    if (e.scope == Scope::kActivity) return e.epoch == activity_epoch;
    if (e.scope == Scope::kReset) return e.epoch == reset_epoch;
    return true;
  }
  void Advance(uint64_t now) {
    while (!events.empty() && events.top().t <= now) {
      Event e = events.top();
      events.pop();
      if (!Live(e)) continue;
      cur = std::max(cur, e.t);
      e.fn();
    }
    cur = std::max(cur, now);
    while (!events.empty() && !Live(events.top())) events.pop();
  }

  // --- output
  void Push(uint8_t b) {
    if (opts.fault_silent) return;
    if (out.empty() && flow.empty()) line_free_at = std::max(line_free_at, cur);
    out.push_back({b, false});
  }
  void PushFlow(uint8_t b) {
    if (opts.fault_silent) return;
    if (out.empty() && flow.empty()) line_free_at = std::max(line_free_at, cur);
    flow.push_back(b);
  }
  void Emit(Kind kind, std::string_view s) {
    if (s.empty()) return;
    if (term == 3 && kind != Kind::kPlain && kind != last_kind)
      Push(kind == Kind::kOwn ? kOwnText : kind == Kind::kReceived ? kReceivedText : kDelayedText);
    last_kind = kind;
    for (char c : s) {
      Push(static_cast<uint8_t>(c));
      at_line_start = c == '\r';
    }
  }
  void Emit(Kind kind, char c) { Emit(kind, std::string_view(&c, 1)); }
  // Command-mode output (prompts, answers, errors). In terminal mode 3 it is marked as own
  // text, so that the terminal program shows it with the operator's commands.
  void Plain(std::string_view s) { Emit(term == 3 ? Kind::kOwn : Kind::kPlain, s); }
  void Error(std::string_view s) { Plain("ERROR: " + std::string(s) + "\r"); }
  // A line that begins with '*' stands on its own line and is followed by a quiet gap.
  void EmitStar(Kind kind, const std::string& text) {
    std::string s = at_line_start ? "" : "\r";
    Emit(kind, s + text + "\r");
    if (!out.empty()) out.back().gap_after = true;
  }
  std::string Prompt() const {
    return mode == Mode::kAmtor ? "\ramt: " : mode == Mode::kRtty ? "\rrty: " : "\rpac: ";
  }

  // --- transmit buffer and flow control towards the program
  void UpdateFlow() {
    if (!xoff_sent && tx.size() >= XoffLevel(opts)) {
      PushFlow(kXoff);
      xoff_sent = true;
    } else if (xoff_sent && tx.size() <= XonLevel(opts)) {
      PushFlow(kXon);
      xoff_sent = false;
    }
  }
  void AddTx(uint8_t c) {
    if (tx.size() >= opts.tx_buffer) return;  // overrun: the byte is lost
    tx.push_back(c);
    UpdateFlow();
    EnsureTicking();
  }
  uint8_t PopTx() {
    uint8_t c = tx.front();
    tx.pop_front();
    UpdateFlow();
    return c;
  }
  void ClearTx() {
    tx.clear();
    UpdateFlow();
  }

  // --- activities
  bool Busy() const {
    return activity == Activity::kCalling || activity == Activity::kLink ||
           activity == Activity::kUnproto || activity == Activity::kFec ||
           activity == Activity::kRttyTx;
  }
  // In terminal mode 3 a new link is announced right after the first status report that shows
  // it, so that a terminal program which flushes its input after every standby report cannot
  // lose the announcement; without a status request it follows after a short while.
  void AnnounceConnect(const std::string& text) {
    if (term != 3) {
      EmitStar(Kind::kReceived, text);
      return;
    }
    pending_announce = text;
    After(kAnnounceFallbackUs, Scope::kActivity, [this] { FlushAnnounce(); });
  }
  void FlushAnnounce() {
    if (pending_announce.empty()) return;
    EmitStar(Kind::kReceived, pending_announce);
    pending_announce.clear();
  }
  void NewActivity(Activity a) {
    pending_announce.clear();
    activity = a;
    ++activity_epoch;
    tick_scheduled = false;
    end_wanted = preamble = false;
    link = Link{};
    listen = Listen{};
  }
  void BackToCommandMode() {
    command_mode = true;
    cmd_line.clear();
    if (!executing) Plain(Prompt());
  }

  uint64_t AirPeriodUs() const {
    uint64_t air = std::max(1u, opts.air_cps);
    uint64_t amtor = std::max<uint64_t>(1, air * 2 / 3);
    uint64_t cps = air;
    switch (activity) {
      case Activity::kLink: cps = link.pactor ? air : amtor; break;
      case Activity::kListen: cps = listen.pactor ? air : amtor; break;
      case Activity::kUnproto: cps = unproto_fast ? 2 * air : air; break;
      case Activity::kFec: cps = amtor; break;
      case Activity::kRttyTx: cps = std::max(1, rtty_baud * 2 / 15); break;
      default: break;
    }
    return kSecond / cps;
  }
  uint64_t ChangeoverUs(bool pactor) const { return pactor ? kPactorChangeoverUs : kAmtorChangeoverUs; }

  void EnsureTicking() {
    if (tick_scheduled) return;
    if (activity != Activity::kLink && activity != Activity::kListen &&
        activity != Activity::kUnproto && activity != Activity::kFec && activity != Activity::kRttyTx)
      return;
    tick_scheduled = true;
    At(std::max(cur, last_tick + AirPeriodUs()), Scope::kActivity, [this] {
      tick_scheduled = false;
      last_tick = cur;
      if (Tick()) EnsureTicking();
    });
  }

  // One character time over the air; true while there is more to do.
  bool Tick() {
    switch (activity) {
      case Activity::kLink: return LinkTick();
      case Activity::kListen: return ListenTick();
      case Activity::kUnproto:
      case Activity::kFec:
      case Activity::kRttyTx:
        if (preamble) return false;
        if (!tx.empty()) {
          Emit(Kind::kDelayed, static_cast<char>(PopTx()));
          return true;
        }
        if (end_wanted) EndTransmission();
        return false;
      default: return false;
    }
  }

  // Calling.
  void StartCall(const std::string& call) {
    NewActivity(Activity::kCalling);
    call_target = call;
    command_mode = false;
    bool amtor = mode == Mode::kAmtor;
    if (const Station* st = FindStation(call, amtor)) {
      uint64_t delay = amtor ? world_rng.Range(kAmtorAnswerMinUs, kAmtorAnswerMaxUs)
                             : world_rng.Range(kPactorAnswerMinUs, kPactorAnswerMaxUs);
      After(delay, Scope::kActivity, [this, st] { Connect(st, true); });
    } else {
      After(amtor ? kAmtorCallTimeoutUs : kPactorCallTimeoutUs, Scope::kActivity, [this] {
        std::string call = call_target;
        NewActivity(Activity::kStandby);
        ClearTx();
        EmitStar(Kind::kReceived, "*** NO ANSWER FROM " + call);
        BackToCommandMode();
      });
    }
  }
  void StopCall() {
    NewActivity(Activity::kStandby);
    ClearTx();
    EmitStar(Kind::kReceived, "*** STOPPED CALLING " + call_target);
    BackToCommandMode();
  }

  // Links.
  void Connect(const Station* st, bool we_called) {
    NewActivity(Activity::kLink);
    link.peer = st;
    link.pactor = mode != Mode::kAmtor;
    link.name = link.pactor ? st->call : st->selcall;
    link.iss = we_called;
    link.started = Clock();
    if (opts.fault_link_loss) link.loss_at = fault_rng.Range(40, 200);
    command_mode = false;
    cmd_line.clear();
    AnnounceConnect("*** CONNECTED TO " + link.name);
    if (opts.fault_phasing) SchedulePhasing();
    if (we_called) EnsureTicking();
    else StationTurn();
  }

  void StationTurn() {
    int turn = link.turn;
    After(world_rng.Range(kStationThinkMinUs, kStationThinkMaxUs), Scope::kActivity, [this, turn] {
      if (link.turn != turn || link.iss) return;
      bool ask_wru = world_rng.Chance(1, 3);
      std::string text = OverText(*link.peer, mycall, world_rng, link.station_overs == 0, !link.pactor);
      if (ask_wru) {
        // The request closes the over, before AMTOR's "+?".
        size_t at = link.pactor ? text.size() : text.size() - 3;
        text.insert(at, std::string("WRU? ") + WruChar(!link.pactor) + "\r");
      }
      ++link.station_overs;
      link.station_text = text;
      link.station_hands_back = true;
      EnsureTicking();
    });
  }

  bool LinkTick() {
    if (link.phase != Phase::kData) return false;
    if (link.iss) {
      if (!tx.empty()) {
        Emit(Kind::kDelayed, static_cast<char>(PopTx()));
        return Transferred();
      }
      if (link.changeover_wanted) StartChangeover();
      else if (link.disconnect_wanted) StartDisconnect();
      return false;
    }
    if (link.changeover_wanted) {  // break-in
      link.station_text.clear();
      link.station_hands_back = false;
      StartChangeover();
      return false;
    }
    if (!link.station_text.empty()) {
      char c = link.station_text.front();
      link.station_text.erase(0, 1);
      Emit(Kind::kReceived, c);
      if (c == WruChar(!link.pactor) && wru) AnswerWru();
      return Transferred();
    }
    if (link.station_hands_back) {
      link.station_hands_back = false;
      StartChangeover();
    }
    return false;
  }

  // After each character over the link: a repeat now and then, and the link-loss fault.
  bool Transferred() {
    ++link.transferred;
    if (link.loss_at != 0 && link.transferred >= link.loss_at) {
      EndLink("*** LINK FAILURE WITH " + link.name);
      return false;
    }
    if (link.pactor && world_rng.Chance(1, 150)) {
      link.phase = Phase::kRepeat;
      After(kPactorChangeoverUs, Scope::kActivity, [this] {
        if (link.phase != Phase::kRepeat) return;
        link.phase = Phase::kData;
        EnsureTicking();
      });
      return false;
    }
    return true;
  }

  void AnswerWru() {
    std::string answer = "\rQRA " + mycall + " " + myselcall + "\r";
    for (char c : answer) AddTx(static_cast<uint8_t>(c));
    link.changeover_wanted = true;
  }

  void StartChangeover() {
    link.phase = Phase::kChangeover;
    link.changeover_wanted = false;
    After(ChangeoverUs(link.pactor), Scope::kActivity, [this] {
      if (link.phase != Phase::kChangeover) return;
      link.phase = Phase::kData;
      link.iss = !link.iss;
      ++link.turn;
      if (!link.iss) {
        if (link.disconnect_wanted) link.changeover_wanted = true;
        else StationTurn();
      }
      EnsureTicking();
    });
  }

  void RequestDisconnect() {
    link.disconnect_wanted = true;
    // As the receiving side, take the direction first (unless it is already coming to us).
    if (!link.iss && link.phase != Phase::kChangeover) link.changeover_wanted = true;
    EnsureTicking();
  }

  void StartDisconnect() {
    link.phase = Phase::kDisconnecting;
    After(kDisconnectUs, Scope::kActivity, [this] { EndLink("*** DISCONNECTED FROM " + link.name); });
  }

  void EndLink(const std::string& message) {
    logbook.push_back({link.name, link.pactor ? 'P' : 'A', link.started, Clock()});
    NewActivity(Activity::kStandby);
    ClearTx();
    EmitStar(Kind::kReceived, message);
    BackToCommandMode();
  }

  void SchedulePhasing() {
    After(fault_rng.Range(8 * kSecond, 20 * kSecond), Scope::kActivity, [this] {
      if (link.phase != Phase::kData) {
        SchedulePhasing();
        return;
      }
      link.phase = Phase::kPhasing;
      After(fault_rng.Range(1'500'000, 3'000'000), Scope::kActivity, [this] {
        if (link.phase == Phase::kPhasing) link.phase = Phase::kData;
        EnsureTicking();
        SchedulePhasing();
      });
    });
  }

  // Listening to the traffic of two other stations.
  void StartListen(bool pactor) {
    NewActivity(Activity::kListen);
    auto stations = Stations();
    size_t a = world_rng.Range(0, stations.size() - 1);
    size_t b = (a + world_rng.Range(1, stations.size() - 1)) % stations.size();
    listen.pactor = pactor;
    listen.from = &stations[a];
    listen.to = &stations[b];
    After(world_rng.Range(kSecond, 3 * kSecond), Scope::kActivity, [this] { NextListenOver(); });
    if (!pactor) ScheduleListenError();
  }
  void NextListenOver() {
    listen.waiting = false;
    listen.text = OverText(*listen.from, listen.to->call, world_rng, listen.first, !listen.pactor);
    listen.first = false;
    listen.started = true;
    EnsureTicking();
  }
  bool ListenTick() {
    if (listen.error || listen.waiting) return false;
    if (!listen.text.empty()) {
      char c = listen.text.front();
      listen.text.erase(0, 1);
      Emit(Kind::kReceived, c);
      return true;
    }
    listen.waiting = true;
    std::swap(listen.from, listen.to);
    After(ChangeoverUs(listen.pactor), Scope::kActivity, [this] { NextListenOver(); });
    return false;
  }
  void ScheduleListenError() {
    After(world_rng.Range(6 * kSecond, 15 * kSecond), Scope::kActivity, [this] {
      if (!listen.error) {
        listen.error = true;
        int id = ++listen.error_id;
        After(4 * kSecond, Scope::kActivity, [this, id] { Resync(id); });
      }
      ScheduleListenError();
    });
  }
  void Resync(int id) {
    if (!listen.error || listen.error_id != id) return;
    listen.error = false;
    EnsureTicking();
  }

  // Unproto, FEC and RTTY transmissions.
  void StartUnproto(bool fast) {
    NewActivity(Activity::kUnproto);
    unproto_fast = fast;
    command_mode = false;
    EnsureTicking();
  }
  void StartFec() {
    NewActivity(Activity::kFec);
    preamble = true;
    command_mode = false;
    After(kFecPreambleUs, Scope::kActivity, [this] {
      preamble = false;
      EnsureTicking();
    });
  }
  void StartRttyTx() {
    NewActivity(Activity::kRttyTx);
    command_mode = false;
    cmd_line.clear();
    EnsureTicking();
  }
  void EndTransmission() {
    NewActivity(Activity::kStandby);
    ClearTx();
    BackToCommandMode();
  }

  // Hard stop of whatever runs ("DD").
  void HardStop() {
    switch (activity) {
      case Activity::kLink: EndLink("*** DISCONNECTED FROM " + link.name); break;
      case Activity::kCalling: StopCall(); break;
      case Activity::kStandby: ClearTx(); break;
      default: EndTransmission(); break;
    }
  }

  // --- status byte
  uint8_t Status() const {
    switch (activity) {
      case Activity::kStandby:
        return mode == Mode::kRtty ? MakeStatus(LinkCode::kRtty, false, Protocol::kIdle)
                                   : MakeStatus(LinkCode::kStandby, false, Protocol::kIdle);
      case Activity::kCalling: return MakeStatus(LinkCode::kCalling, true, Protocol::kRequ);
      case Activity::kLink: {
        Protocol p;
        switch (link.phase) {
          case Phase::kChangeover: p = Protocol::kOver; break;
          case Phase::kRepeat: p = Protocol::kRequ; break;
          case Phase::kPhasing: p = Protocol::kPhase; break;
          case Phase::kDisconnecting: p = Protocol::kIdle; break;
          default:
            p = (link.iss ? !tx.empty() : !link.station_text.empty()) ? Protocol::kTraf : Protocol::kIdle;
        }
        // An AMTOR report while receiving never reads as 11h or 13h, which the program's
        // serial driver would take for XON and XOFF.
        if (!link.pactor && !link.iss && (p == Protocol::kIdle || p == Protocol::kRequ)) p = Protocol::kTraf;
        return MakeStatus(link.pactor ? LinkCode::kPactor : LinkCode::kAmtor, link.iss, p);
      }
      case Activity::kListen: {
        Protocol p = listen.error ? Protocol::kError
                     : !listen.text.empty() ? Protocol::kTraf
                     : listen.started ? Protocol::kOver
                                      : Protocol::kIdle;
        return MakeStatus(LinkCode::kListen, false, p);
      }
      case Activity::kUnproto:
        return MakeStatus(LinkCode::kUnproto, true, tx.empty() ? Protocol::kIdle : Protocol::kTraf);
      case Activity::kFec:
        return MakeStatus(LinkCode::kFec, true,
                          preamble ? Protocol::kSync : tx.empty() ? Protocol::kIdle : Protocol::kTraf);
      case Activity::kRttyTx:
        return MakeStatus(LinkCode::kRtty, true, tx.empty() ? Protocol::kIdle : Protocol::kTraf);
    }
    return 0;
  }

  // --- bytes from the program
  void Receive(uint8_t b) {
    switch (b) {
      case kXoff: program_stopped = true; return;
      case kXon:
        program_stopped = false;
        line_free_at = std::max(line_free_at, cur);
        return;
      case kStatusRequest:
        if (term == 3 && !opts.fault_silent) {
          Push(kStatusRequest);
          Push(Status());
          FlushAnnounce();
        }
        return;
      case kChangeover: Changeover(); return;
      case kEndOfTransmission: EndOfTransmission(); return;
      case kEsc: Escape(); return;
      default: break;
    }
    if (mail_entry) MailChar(b);
    else if (command_mode || !Busy()) {
      command_mode = true;
      CommandChar(b);
    } else {
      ConverseChar(b);
    }
  }

  void Changeover() {
    switch (activity) {
      case Activity::kLink:
        link.changeover_wanted = true;
        EnsureTicking();
        break;
      case Activity::kListen:
        if (!listen.pactor && listen.error) {
          int id = listen.error_id;
          After(300'000, Scope::kActivity, [this, id] { Resync(id); });
        }
        break;
      case Activity::kStandby:
        if (mode == Mode::kRtty && !mail_entry) StartRttyTx();
        break;
      default: break;
    }
  }

  void EndOfTransmission() {
    switch (activity) {
      case Activity::kLink: RequestDisconnect(); break;
      case Activity::kCalling: StopCall(); break;
      case Activity::kUnproto:
      case Activity::kFec:
      case Activity::kRttyTx:
        end_wanted = true;
        EnsureTicking();
        break;
      default: break;
    }
  }

  void Escape() {
    if (mail_entry) {
      StoreMail();
      return;
    }
    command_mode = true;
    cmd_line.clear();
    Plain(Prompt());
  }

  void ConverseChar(uint8_t c) {
    if (c == 0x08 || c == 0x7F) {
      if (!tx.empty()) {
        tx.pop_back();
        UpdateFlow();
      }
    } else if (c == '\r' || c == '\t' || c >= 0x20) {
      AddTx(c);
    }
  }

  // Command characters are echoed, except in terminal mode 3, where the terminal program
  // shows what its operator types itself.
  void Echo(std::string_view s) {
    if (term != 3) Plain(s);
  }
  void CommandChar(uint8_t c) {
    if (c == '\r') {
      Echo("\r");
      std::string line = cmd_line;
      cmd_line.clear();
      Execute(line);
    } else if (c == 0x08 || c == 0x7F) {
      if (!cmd_line.empty()) {
        cmd_line.pop_back();
        Echo("\b \b");
      }
    } else if (c >= 0x20 && cmd_line.size() < 255) {
      cmd_line += static_cast<char>(c);
      Echo(std::string_view(reinterpret_cast<const char*>(&c), 1));
    }
  }

  // --- commands
  void Execute(const std::string& raw) {
    std::string_view line = Trim(raw);
    executing = true;
    suppress_prompt = false;
    if (!line.empty()) {
      size_t space = line.find(' ');
      std::string word = Upper(line.substr(0, space));
      std::string args(space == std::string_view::npos ? "" : Trim(line.substr(space)));
      Dispatch(word, args);
    }
    executing = false;
    if (Busy() && !mail_entry) command_mode = false;
    if (command_mode && !suppress_prompt) Plain(Prompt());
  }

  void Dispatch(const std::string& word, const std::string& args) {
    if (word == "PT") ModeCommand(Mode::kPactor);
    else if (word == "AM") ModeCommand(Mode::kAmtor);
    else if (word == "TERM") TermCommand(args);
    else if (word == "RESET") {
      Reset();
      suppress_prompt = true;
    } else if (word == "MYC" || word == "MYCALL") MyCallCommand(args);
    else if (word == "LIN" || word == "LINE") LineCommand(args);
    else if (word == "DD") HardStop();
    else if (word == "D") DisconnectCommand();
    else if (word == "L") ListenCommand(args);
    else if (word == "MON") MonitorCommand();
    else if (word == "U") UnprotoCommand(args);
    else if (word == "FEC") FecCommand();
    else if (word == "BAU" || word == "BAUD") BaudotCommand(args);
    else if (word == "CLR") ClearTx();
    else if (word == "C" || word == "CONNECT") ConnectCommand(args);
    else if (word == "SHOW") ShowAll();
    else if (word == "HELP" || word == "?") Help();
    else if (word == "LOG") Log();
    else if (word == "WRU") WruCommand(args);
    else if (word == "B" || word == "MAIL") MailCommand(args);
    else if (!ParamCommand(word, args)) Error("Unknown command \"" + word + "\"");
  }

  bool RefuseWhileBusy() {
    if (!Busy()) return false;
    Error("Not while a link or transmission is running");
    return true;
  }

  void ModeCommand(Mode m) {
    if (RefuseWhileBusy()) return;
    if (activity == Activity::kListen) NewActivity(Activity::kStandby);
    mode = m;
  }

  void TermCommand(const std::string& args) {
    if (args.empty()) {
      Plain("Term " + std::to_string(term) + "\r");
      return;
    }
    std::optional<int> n = Number(args);
    if (!n || *n < 0 || *n > 5) {
      Error("Value out of range (0-5)");
      return;
    }
    term = *n;
    last_kind = Kind::kPlain;
  }

  void MyCallCommand(const std::string& args) {
    bool amtor = mode == Mode::kAmtor;
    std::string call = Upper(FirstWord(args)).substr(0, 10);
    if (call.empty()) Plain(amtor ? "MYSelcall: " + myselcall + "\r" : "MYcall: " + mycall + "\r");
    else if (amtor) myselcall = SelcallFrom(call);
    else mycall = call;
  }

  void LineCommand(const std::string& args) {
    if (args.empty()) {
      Plain("LIn " + std::to_string(line_length) + "\r");
      return;
    }
    std::optional<int> n = Number(args);
    if (!n || *n < 1 || *n > 255) Error("Value out of range (1-255)");
    else line_length = *n;
  }

  void DisconnectCommand() {
    switch (activity) {
      case Activity::kLink: RequestDisconnect(); break;
      case Activity::kCalling: StopCall(); break;
      case Activity::kListen: NewActivity(Activity::kStandby); break;
      case Activity::kStandby: Error("No link"); break;
      default:
        end_wanted = true;
        EnsureTicking();
        break;
    }
  }

  void ListenCommand(const std::string& args) {
    if (mode != Mode::kPactor) {
      Error("Only in PACTOR mode");
    } else if (args.empty()) {
      Plain(std::string("Listen ") + (activity == Activity::kListen ? "1" : "0") + "\r");
    } else if (args == "1") {
      if (!RefuseWhileBusy() && activity != Activity::kListen) StartListen(true);
    } else if (args == "0") {
      if (activity == Activity::kListen) NewActivity(Activity::kStandby);
    } else {
      Error("Value out of range (0-1)");
    }
  }

  void MonitorCommand() {
    if (mode != Mode::kAmtor) Error("Only in AMTOR mode");
    else if (!RefuseWhileBusy()) StartListen(false);
  }

  void UnprotoCommand(const std::string& args) {
    if (mode != Mode::kPactor) {
      Error("Only in PACTOR mode");
      return;
    }
    if (!args.empty() && args != "1" && args != "2") {
      Error("Value out of range (1-2)");
      return;
    }
    if (!RefuseWhileBusy()) StartUnproto(args == "2");
  }

  void FecCommand() {
    if (mode != Mode::kAmtor) Error("Only in AMTOR mode");
    else if (!RefuseWhileBusy()) StartFec();
  }

  void BaudotCommand(const std::string& args) {
    if (args.empty()) {
      Plain("BAudot " + std::to_string(rtty_baud) + " Bd\r");
      return;
    }
    std::optional<int> n = Number(args);
    if (!n || *n < 30 || *n > 300) {
      Error("Value out of range (30-300)");
      return;
    }
    if (RefuseWhileBusy()) return;
    if (activity == Activity::kListen) NewActivity(Activity::kStandby);
    mode = Mode::kRtty;
    rtty_baud = *n;
  }

  void ConnectCommand(const std::string& args) {
    std::string call = Upper(FirstWord(args));
    if (call.empty()) Error("Call sign missing");
    else if (mode == Mode::kRtty) Error("Not in RTTY mode");
    else if (!RefuseWhileBusy()) StartCall(call);
  }

  void WruCommand(const std::string& args) {
    std::string a = Upper(args);
    if (a.empty()) Plain(std::string("WRU ") + (wru ? "ON" : "OFF") + "\r");
    else if (a == "ON") wru = true;
    else if (a == "OFF") wru = false;
    else Error("ON or OFF expected");
  }

  bool ParamCommand(const std::string& word, const std::string& args) {
    for (Param& p : params) {
      if (Upper(p.name) != word) continue;
      std::string a = Upper(args);
      if (a.empty()) {
        Plain(std::string(p.name) + " " + ParamValue(p) + "\r");
      } else if (p.on_off) {
        if (a == "ON" || a == "1") p.value = 1;
        else if (a == "OFF" || a == "0") p.value = 0;
        else Error("ON or OFF expected");
      } else {
        std::optional<int> n = Number(a);
        if (!n || *n < p.lo || *n > p.hi)
          Error("Value out of range (" + std::to_string(p.lo) + "-" + std::to_string(p.hi) + ")");
        else p.value = *n;
      }
      return true;
    }
    return false;
  }
  static std::string ParamValue(const Param& p) {
    return p.on_off ? (p.value ? "ON" : "OFF") : std::to_string(p.value);
  }

  // --- screens
  std::string ModeName() const {
    static constexpr const char* kNames[] = {"PACTOR", "AMTOR", "RTTY"};
    return kNames[static_cast<int>(mode)];
  }
  char ModeLetter() const { return mode == Mode::kAmtor ? 'A' : mode == Mode::kRtty ? 'R' : 'P'; }

  void Help() {
    std::string s = "PTC commands in " + ModeName() + " mode (upper case letters may not be left out)\r\r";
    for (const HelpEntry& h : kHelp)
      if (std::string_view(h.modes).find(ModeLetter()) != std::string_view::npos)
        s += "  " + Pad(h.usage, 16) + h.text + "\r";
    s += "\rParameters (name alone shows the value):\r";
    for (const Param& p : params) s += "  " + Pad(p.name, 16) + p.help + "\r";
    s += "\rKeys:  ESC  command mode     Ctrl-Y  changeover";
    s += mode == Mode::kRtty ? " / RTTY transmit\r" : "\r";
    s += "       Ctrl-D  end of transmission   1Eh  status request (Term 3)\r";
    Plain(s);
  }

  void ShowAll() {
    static constexpr const char* kActivityNames[] = {"standby", "calling", "connected", "listen",
                                                     "unproto", "FEC transmit", "transmit"};
    std::string s = "PTC parameters\r\r";
    auto line = [&s](const std::string& name, const std::string& value) {
      s += "  " + Pad(name + ":", 12) + value + "\r";
    };
    line("MYcall", mycall);
    line("MYSelcall", myselcall);
    line("Mode", ModeName() + " " + kActivityNames[static_cast<int>(activity)]);
    line("Term", std::to_string(term));
    line("LIn", std::to_string(line_length));
    line("BAudot", std::to_string(rtty_baud) + " Bd");
    line("WRU", wru ? "ON" : "OFF");
    line("TXbuffer", std::to_string(opts.tx_buffer) + " bytes, " + std::to_string(tx.size()) + " used");
    line("Serial", std::to_string(opts.baud) + " Bd 8N1, XON/XOFF");
    line("Unproto", unproto_fast ? "200 Bd" : "100 Bd");
    for (const Param& p : params) line(p.name, ParamValue(p));
    line("Mailbox", std::to_string(mailbox.size()) + " messages");
    line("Log", std::to_string(logbook.size()) + " connections");
    line("Date", DateText(Clock()) + "  " + TimeText(Clock()));
    line("Firmware", "V." + opts.firmware);
    Plain(s);
  }

  void Log() {
    std::string s = "PTC logbook of " + mycall + ", last connections\r\r";
    s += " Nr  Call        Mode    Date      Start  End\r";
    size_t first = logbook.size() > 30 ? logbook.size() - 30 : 0;
    for (size_t i = first; i < logbook.size(); ++i) {
      const LogEntry& e = logbook[i];
      s += PadLeft(std::to_string(i + 1), 3) + "  " + Pad(e.call, 12) +
           Pad(e.mode == 'A' ? "AMTOR" : "PACTOR", 8) + DateText(e.start) + "  " + TimeText(e.start) +
           "  " + TimeText(e.end) + "\r";
    }
    s += "\r" + std::to_string(logbook.size()) + " connections logged\r";
    Plain(s);
  }

  void MailCommand(const std::string& args) {
    std::string word = Upper(FirstWord(args));
    if (word.empty()) {
      std::string s = "Mailbox of " + mycall + ": " + std::to_string(mailbox.size()) + " messages\r";
      s += " Nr  From        To          Date      Time   Bytes\r";
      for (size_t i = 0; i < mailbox.size(); ++i) {
        const Message& m = mailbox[i];
        s += PadLeft(std::to_string(i + 1), 3) + "  " + Pad(m.from, 12) + Pad(m.to.empty() ? mycall : m.to, 12) +
             DateText(m.when) + "  " + TimeText(m.when) + PadLeft(std::to_string(m.text.size()), 7) + "\r";
      }
      s += "B <nr> reads a message, B <call> writes one\r";
      Plain(s);
    } else if (std::optional<int> n = Number(word)) {
      if (*n < 1 || static_cast<size_t>(*n) > mailbox.size()) {
        Error("No message " + word);
        return;
      }
      const Message& m = mailbox[*n - 1];
      std::string s = "Message " + word + " from " + m.from + " to " + (m.to.empty() ? mycall : m.to) + ", " +
                      DateText(m.when) + " " + TimeText(m.when) + "\r" + m.text;
      if (s.back() != '\r') s += '\r';
      Plain(s + "End of message\r");
    } else {
      mail_entry = true;
      mail_to = word;
      mail_text.clear();
      suppress_prompt = true;
      EmitStar(Kind::kPlain, "*** ENTER TEXT FOR " + word + ", END WITH ESC");
    }
  }

  void MailChar(uint8_t c) {
    if (c == 0x08 || c == 0x7F) {
      if (!mail_text.empty()) {
        mail_text.pop_back();
        Echo("\b \b");
      }
    } else if ((c == '\r' || c == '\t' || c >= 0x20) && mail_text.size() < kMaxMessage) {
      mail_text += static_cast<char>(c);
      Echo(std::string_view(reinterpret_cast<const char*>(&c), 1));
    }
  }

  void StoreMail() {
    mailbox.push_back({mycall, mail_to, Clock(), mail_text});
    mail_entry = false;
    command_mode = true;
    cmd_line.clear();
    Plain("\rMessage " + std::to_string(mailbox.size()) + " for " + mail_to + " stored, " +
          std::to_string(mail_text.size()) + " bytes\r");
    Plain(Prompt());
  }

  // --- reset and background
  void Reset() {
    ++reset_epoch;
    NewActivity(Activity::kStandby);
    mode = Mode::kPactor;
    ClearTx();
    mail_entry = false;
    command_mode = true;
    cmd_line.clear();
    resetting = true;
    After(world_rng.Range(kResetAnswerMinUs, kResetAnswerMaxUs), Scope::kReset, [this] {
      resetting = false;
      // Unmarked: the terminal program reads and shows the whole answer as it comes.
      Emit(Kind::kPlain, Banner());
      Emit(Kind::kPlain, Prompt());
    });
  }

  std::string Banner() const {
    std::string s = "\r\rPTC  ";
    s += opts.fault_no_pactor ? "PACTOR / AMTOR / RTTY CONTROLLER" : "Pactor / Amtor / RTTY Controller";
    s += "  V." + opts.firmware + "\r";
    s += "(c) 1991-1994, " + std::to_string(opts.tx_buffer) + " bytes transmit buffer, " +
         std::to_string(mailbox.size()) + " messages in the mailbox\r";
    return s;
  }

  void ScheduleIncoming() {
    uint64_t mean = std::max(1u, opts.incoming_mean_s) * kSecond;
    After(incoming_rng.Range(mean / 2, mean * 3 / 2), Scope::kGlobal, [this] {
      bool idle = activity == Activity::kStandby && mode != Mode::kRtty && command_mode &&
                  cmd_line.empty() && !mail_entry && !resetting;
      if (idle) Connect(&incoming_rng.Pick(Stations()), false);
      ScheduleIncoming();
    });
  }

  void ScheduleGarbage() {
    After(fault_rng.Range(2 * kSecond, 8 * kSecond), Scope::kGlobal, [this] {
      for (uint64_t n = fault_rng.Range(1, 5); n > 0; --n) {
        uint8_t b = static_cast<uint8_t>(fault_rng.Range(0, 255));
        // Line noise that would stop or start the program's sending is left out.
        if (b != kXon && b != kXoff && b != kStatusRequest) Push(b);
      }
      ScheduleGarbage();
    });
  }

  void MakeHistory() {
    auto stations = Stations();
    int64_t t = kBaseTime - static_cast<int64_t>(world_rng.Range(3600, 10 * 3600));
    std::vector<LogEntry> entries;
    for (int i = 0; i < 20; ++i) {
      const Station& st = world_rng.Pick(stations);
      bool amtor = world_rng.Chance(1, 4);
      int64_t start = t - static_cast<int64_t>(world_rng.Range(4, 40)) * 60;
      entries.push_back({amtor ? st.selcall : st.call, amtor ? 'A' : 'P', start, t});
      t = start - static_cast<int64_t>(world_rng.Range(2 * 3600, 40 * 3600));
    }
    logbook.assign(entries.rbegin(), entries.rend());

    const Station& a = world_rng.Pick(stations);
    const Station& b = world_rng.Pick(stations);
    mailbox.push_back({a.call, "", kBaseTime - 26 * 3600,
                       std::string("HELLO, THIS IS ") + a.name + " IN " + a.qth +
                           ".\rPSE QSY TO 14078 TOMORROW AT 1900 UTC FOR A PACTOR TEST.\r73 " + a.name + "\r"});
    mailbox.push_back({b.call, "", kBaseTime - 3 * 3600,
                       std::string("TNX FOR THE QSO YESTERDAY, QSL IS ON THE WAY.\rBEST 73 DE ") + b.call + "\r"});
  }
};

Controller::Impl::Impl(const Options& o)
    : opts(o),
      world_rng(o.seed),
      fault_rng(o.seed ^ 0x5A5A5A5A5A5A5A5Aull),
      incoming_rng(o.seed ^ 0x0123456789ABCDEFull),
      byte_us(ByteTimeUs(o.baud)) {
  opts.tx_buffer = std::max<size_t>(opts.tx_buffer, 16);
  params = {
      {"MAXTry", "call attempts before giving up", 10, 1, 30, false},
      {"MAXErr", "repeats in a row before a link is lost", 30, 5, 127, false},
      {"MAXSum", "packets summed by memory ARQ", 30, 5, 60, false},
      {"TXDelay", "delay after keying the transmitter, in 10 ms", 3, 0, 50, false},
      {"ADelay", "AMTOR delay, in 10 ms", 2, 0, 50, false},
      {"TImeout", "link timeout without traffic, in minutes", 2, 0, 60, false},
      {"CWid", "CW identification after unproto and FEC", 0, 0, 1, true},
      {"CHObell", "bell at each changeover", 1, 0, 1, true},
      {"CONbell", "bell when a link is made", 1, 0, 1, true},
      {"ARx", "accept AMTOR calls", 1, 0, 1, true},
      {"USos", "AMTOR: unshift on space", 1, 0, 1, true},
      {"BOXlimit", "largest mailbox message, in kbytes", 16, 1, 64, false},
  };
  MakeHistory();
  if (opts.incoming_calls) ScheduleIncoming();
  if (opts.fault_garbage) ScheduleGarbage();
}

Controller::Controller(const Options& options) : impl_(new Impl(options)) {}
Controller::~Controller() { delete impl_; }

void Controller::Receive(uint8_t byte, uint64_t now_us) {
  impl_->Advance(now_us);
  impl_->Receive(byte);
}

void Controller::Advance(uint64_t now_us) { impl_->Advance(now_us); }

std::optional<uint8_t> Controller::TakeOutput(uint64_t now_us) {
  Impl& m = *impl_;
  m.Advance(now_us);
  if (m.line_free_at > now_us) return std::nullopt;
  if (!m.flow.empty()) {
    uint8_t b = m.flow.front();
    m.flow.pop_front();
    m.line_free_at += m.byte_us;
    return b;
  }
  if (m.program_stopped || m.out.empty()) return std::nullopt;
  OutByte ob = m.out.front();
  m.out.pop_front();
  m.line_free_at += m.byte_us + (ob.gap_after ? kStarLineGapUs : 0);
  return ob.byte;
}

uint64_t Controller::NextEventUs() const {
  const Impl& m = *impl_;
  uint64_t t = m.events.empty() ? kNever : m.events.top().t;
  if (!m.flow.empty() || (!m.program_stopped && !m.out.empty())) t = std::min(t, m.line_free_at);
  return t;
}

const Options& Controller::options() const { return impl_->opts; }
uint8_t Controller::Status() const { return impl_->Status(); }
size_t Controller::TxBufferFill() const { return impl_->tx.size(); }

size_t Controller::XoffLevel(const Options& options) {
  size_t size = std::max<size_t>(options.tx_buffer, 16);
  return size - size / 8;
}
size_t Controller::XonLevel(const Options& options) { return std::max<size_t>(options.tx_buffer, 16) / 4; }

uint64_t Controller::ByteTimeUs(uint32_t baud) {
  uint64_t b = std::max<uint32_t>(baud, 1);
  return (10'000'000 + b - 1) / b;
}

}  // namespace ptcsim
