// The activities and their pace over the air, and the traffic without a link of our own:
// listening to others, unproto, FEC and RTTY transmissions, and the hard stop of any of them.

#include "ptcsim/controller_impl.h"

namespace ptcsim {

using namespace detail;

// Resets what the activities share, so a start function must call it before it sets fields such as
// preamble or listen.pactor, as StartFec and StartListen do.
void Controller::Impl::NewActivity(Activity a) {
  activity = a;
  ++activity_epoch;
  // Left set by the old activity, this would make EnsureTicking return at once and leave the new
  // one without ticks.
  tick_scheduled = false;
  end_wanted = preamble = false;
  link = Link{};
  listen = Listen{};
}

// Whole-number division rounds down, and the floors of 1 keep the last division from zero. With
// air_cps 10, AMTOR runs at 20 / 3 = 6 characters a second; RTTY at 45 baud gives 90 / 15 = 6.
uint64_t Controller::Impl::AirPeriodUs() const {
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

// At most one tick is booked at a time, so any event that brings new work may call this without
// doubling the pace.
void Controller::Impl::EnsureTicking() {
  if (tick_scheduled) return;
  if (activity != Activity::kLink && activity != Activity::kListen &&
      activity != Activity::kUnproto && activity != Activity::kFec && activity != Activity::kRttyTx)
    return;
  tick_scheduled = true;
  // Counting from the last tick keeps the pace when ticking stops and restarts quickly; after a
  // longer pause the max gives the current time instead.
  At(std::max(cur, last_tick + AirPeriodUs()), Scope::kActivity, [this] {
    tick_scheduled = false;
    last_tick = cur;
    if (Tick()) EnsureTicking();
  });
}

// One character time over the air; true while there is more to do.
bool Controller::Impl::Tick() {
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
      // A requested end waits until the buffer is empty, so queued text still goes out.
      if (end_wanted) EndTransmission();
      return false;
    default: return false;
  }
}

// Listening to the traffic of two other stations.
void Controller::Impl::StartListen(bool pactor) {
  NewActivity(Activity::kListen);
  auto stations = Stations();
  size_t a = world_rng.Range(0, stations.size() - 1);
  // An offset of 1 to size - 1, wrapped round, can't land on a again: with ten stations, a = 7 and
  // offset 5 give 12 % 10 = 2.
  size_t b = (a + world_rng.Range(1, stations.size() - 1)) % stations.size();
  listen.pactor = pactor;
  listen.from = &stations[a];
  listen.to = &stations[b];
  After(world_rng.Range(kSecond, 3 * kSecond), Scope::kActivity, [this] { NextListenOver(); });
  if (!pactor) ScheduleListenError();
}

void Controller::Impl::NextListenOver() {
  listen.waiting = false;
  listen.text = OverText(*listen.from, listen.to->call, world_rng, listen.first, !listen.pactor);
  listen.first = false;
  listen.started = true;
  EnsureTicking();
}

bool Controller::Impl::ListenTick() {
  // Resync can cause a tick during a changeover; without the waiting test the empty text would
  // swap the stations and book a second over.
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

void Controller::Impl::ScheduleListenError() {
  After(world_rng.Range(6 * kSecond, 15 * kSecond), Scope::kActivity, [this] {
    if (!listen.error) {
      listen.error = true;
      int id = ++listen.error_id;
      After(4 * kSecond, Scope::kActivity, [this, id] { Resync(id); });
    }
    ScheduleListenError();
  });
}

// A timeout whose id is not the current error's does nothing, so it can't cut short a later error.
void Controller::Impl::Resync(int id) {
  if (!listen.error || listen.error_id != id) return;
  listen.error = false;
  EnsureTicking();
}

// Unproto, FEC and RTTY transmissions.
void Controller::Impl::StartUnproto(bool fast) {
  NewActivity(Activity::kUnproto);
  unproto_fast = fast;
  command_mode = false;
  EnsureTicking();
}

void Controller::Impl::StartFec() {
  NewActivity(Activity::kFec);
  preamble = true;
  command_mode = false;
  After(kFecPreambleUs, Scope::kActivity, [this] {
    preamble = false;
    EnsureTicking();
  });
}

void Controller::Impl::StartRttyTx() {
  NewActivity(Activity::kRttyTx);
  command_mode = false;
  cmd_line.clear();
  EnsureTicking();
}

// Reached from Tick, the buffer is already empty; from HardStop, unsent text is dropped here.
void Controller::Impl::EndTransmission() {
  NewActivity(Activity::kStandby);
  ClearTx();
  BackToCommandMode();
}

// Hard stop of whatever runs ("DD").
void Controller::Impl::HardStop() {
  switch (activity) {
    case Activity::kLink: EndLink("*** DISCONNECTED FROM " + link.name); break;
    case Activity::kCalling: StopCall(); break;
    case Activity::kStandby: ClearTx(); break;
    default: EndTransmission(); break;
  }
}

}  // namespace ptcsim
