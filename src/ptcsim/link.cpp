// Calling a station, the link with its overs, changeovers, repeats and phasing, its
// disconnection, and stations that call us.

#include "ptcsim/controller_impl.h"

namespace ptcsim {

using namespace detail;

// A new link is announced the moment it comes up, whatever the terminal program asked last.
void Controller::Impl::AnnounceConnect(const std::string& text) { EmitStar(Kind::kReceived, text); }

// Calling.
void Controller::Impl::StartCall(const std::string& call) {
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

void Controller::Impl::StopCall() {
  NewActivity(Activity::kStandby);
  ClearTx();
  EmitStar(Kind::kReceived, "*** STOPPED CALLING " + call_target);
  BackToCommandMode();
}

// Links.
void Controller::Impl::Connect(const Station* st, bool we_called, bool announce) {
  NewActivity(Activity::kLink);
  link.peer = st;
  link.pactor = mode != Mode::kAmtor;
  link.name = link.pactor ? st->call : st->selcall;
  link.iss = we_called;
  link.started = Clock();
  if (opts.fault_link_loss) link.loss_at = fault_rng.Range(40, 200);
  command_mode = false;
  cmd_line.clear();
  if (announce) AnnounceConnect("*** CONNECTED TO " + link.name);
  if (opts.fault_phasing) SchedulePhasing();
  if (we_called) EnsureTicking();
  else StationTurn();
}

// A link made long before: no announcement now, the station has the direction and talks on.
void Controller::Impl::StartLinked(const std::string& call) {
  const Station* st = FindStation(call, false);
  if (!st) return;
  term = 3;
  mode = Mode::kPactor;
  Connect(st, false, false);
}

void Controller::Impl::StationTurn() {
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

bool Controller::Impl::LinkTick() {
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
bool Controller::Impl::Transferred() {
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

void Controller::Impl::AnswerWru() {
  std::string answer = "\rQRA " + mycall + " " + myselcall + "\r";
  for (char c : answer) AddTx(static_cast<uint8_t>(c));
  link.changeover_wanted = true;
}

void Controller::Impl::StartChangeover() {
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

void Controller::Impl::RequestDisconnect() {
  link.disconnect_wanted = true;
  // As the receiving side, take the direction first (unless it is already coming to us).
  if (!link.iss && link.phase != Phase::kChangeover) link.changeover_wanted = true;
  EnsureTicking();
}

void Controller::Impl::StartDisconnect() {
  link.phase = Phase::kDisconnecting;
  After(kDisconnectUs, Scope::kActivity, [this] { EndLink("*** DISCONNECTED FROM " + link.name); });
}

void Controller::Impl::EndLink(const std::string& message) {
  logbook.push_back({link.name, link.pactor ? 'P' : 'A', link.started, Clock()});
  NewActivity(Activity::kStandby);
  ClearTx();
  EmitStar(Kind::kReceived, message);
  BackToCommandMode();
}

void Controller::Impl::SchedulePhasing() {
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

void Controller::Impl::ScheduleIncoming() {
  uint64_t mean = std::max(1u, opts.incoming_mean_s) * kSecond;
  After(incoming_rng.Range(mean / 2, mean * 3 / 2), Scope::kGlobal, [this] {
    bool idle = activity == Activity::kStandby && mode != Mode::kRtty && command_mode &&
                cmd_line.empty() && !mail_entry && !resetting;
    if (idle) Connect(&incoming_rng.Pick(Stations()), false);
    ScheduleIncoming();
  });
}

}  // namespace ptcsim
