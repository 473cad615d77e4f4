// The command interpreter: the bytes from the terminal program, command mode with its echo, and
// every command the model knows.

#include "ptcsim/controller_impl.h"

namespace ptcsim {

using namespace detail;

// Inside a command the prompt is left to Execute, which prints it once at the end; printing it
// here too would show it twice.
void Controller::Impl::BackToCommandMode() {
  command_mode = true;
  cmd_line.clear();
  if (!executing) Plain(Prompt());
}

// Control bytes act in every mode and are never stored as text or as part of a command. What is
// left goes to mail entry first, then to the command line, and becomes text for the air only while
// something is running and command mode is off.
void Controller::Impl::Receive(uint8_t b) {
  switch (b) {
    case kXoff: program_stopped = true; return;
    case kXon:
      program_stopped = false;
      // Moves the line's free time up to the present but never back: 5000 becomes 9000 when cur is
      // 9000, while a byte still occupying the line until 9500 keeps its 9500.
      line_free_at = std::max(line_free_at, cur);
      return;
    case kStatusRequest:
      if (term == 3 && !opts.fault_silent) {
        Push(kStatusRequest);
        Push(Status());
      }
      // The first poll after a reset starts the incoming calls. Clearing the flag keeps later
      // polls from scheduling them again, and a poll before any reset leaves the wait in place.
      // This also runs when the request itself gets no answer.
      if (incoming_waits_for_poll && reset_epoch > 0) {
        incoming_waits_for_poll = false;
        ScheduleIncoming();
      }
      return;
    case kChangeover: Changeover(); return;
    case kEndOfTransmission: EndOfTransmission(); return;
    case kEsc: Escape(); return;
    default: break;
  }
  if (mail_entry) MailChar(b);
  else if (command_mode || !Busy()) {
    // Covers a link or transmission that has ended while command mode was off: the next ordinary
    // byte then starts a command line.
    command_mode = true;
    CommandChar(b);
  } else {
    ConverseChar(b);
  }
}

void Controller::Impl::Changeover() {
  switch (activity) {
    case Activity::kLink:
      // Only the wish is noted here; the running link acts on it in its own time, so ticking has
      // to be on.
      link.changeover_wanted = true;
      EnsureTicking();
      break;
    case Activity::kListen:
      if (!listen.pactor && listen.error) {
        int id = listen.error_id;
        // The id is copied now, because listen.error_id may belong to a later error when the 300
        // ms are over.
        After(300'000, Scope::kActivity, [this, id] { Resync(id); });
      }
      break;
    case Activity::kStandby:
      if (mode == Mode::kRtty && !mail_entry) StartRttyTx();
      break;
    default: break;
  }
}

// Does the same as the D command for a link, a call or a transmission, but says nothing and
// changes nothing in standby or while listening.
void Controller::Impl::EndOfTransmission() {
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

// During mail entry ESC ends the message and leaves the prompt to StoreMail. Otherwise it drops a
// half-typed command and opens command mode without touching a running link.
void Controller::Impl::Escape() {
  if (mail_entry) {
    StoreMail();
    return;
  }
  command_mode = true;
  cmd_line.clear();
  Plain(Prompt());
}

void Controller::Impl::ConverseChar(uint8_t c) {
  if (c == 0x08 || c == 0x7F) {
    // Only a byte still waiting in the buffer can be taken back. text_taken keeps it, as that
    // records what was accepted, not what is sent.
    if (!tx.empty()) {
      tx.pop_back();
      UpdateFlow();
    }
  } else if (c == '\r' || c == '\t' || c >= 0x20) {
    // The fill has to be tested before AddTx can change it. With a buffer of 512, a byte arriving
    // at a fill of 511 counts as taken and one arriving at 512 as lost.
    if (tx.size() < opts.tx_buffer) text_taken += static_cast<char>(c);
    else ++text_lost;
    AddTx(c);
  }
}

// Command characters are echoed, except in terminal mode 3, where the terminal program
// shows what its operator types itself.
void Controller::Impl::Echo(std::string_view s) {
  if (term != 3) Plain(s);
}

void Controller::Impl::CommandChar(uint8_t c) {
  if (c == '\r') {
    Echo("\r");
    // The line is copied and cleared before it runs, since commands such as RESET clear cmd_line
    // themselves.
    std::string line = cmd_line;
    cmd_line.clear();
    Execute(line);
  } else if (c == 0x08 || c == 0x7F) {
    if (!cmd_line.empty()) {
      cmd_line.pop_back();
      // Backspace, space, backspace wipes the character from the screen and leaves the cursor in
      // its place.
      Echo("\b \b");
    }
  } else if (c >= 0x20 && cmd_line.size() < 255) {
    // Once the line holds 255 characters, more are dropped without echo, so the screen still shows
    // what will be executed.
    cmd_line += static_cast<char>(c);
    Echo(std::string_view(reinterpret_cast<const char*>(&c), 1));
  }
}

// Splits the line at its first space: "lin 72" gives the word "LIN" and the arguments "72". Only
// the word is put in capitals here; a command that ignores case in its arguments converts them
// itself. An empty line just brings a new prompt.
void Controller::Impl::Execute(const std::string& raw) {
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
  // Any command given while a link or transmission runs, not only the one that started it, returns
  // to sending text, and then no prompt appears. Mail entry is left out because its characters go
  // to MailChar anyway.
  if (Busy() && !mail_entry) command_mode = false;
  if (command_mode && !suppress_prompt) Plain(Prompt());
}

// Words must match in full. Parameters are tried last, so a command wins over a parameter of the
// same name, and only a word that neither knows is an error.
void Controller::Impl::Dispatch(const std::string& word, const std::string& args) {
  if (word == "PT") ModeCommand(Mode::kPactor);
  else if (word == "AM") ModeCommand(Mode::kAmtor);
  else if (word == "TERM") TermCommand(args);
  else if (word == "RESET") {
    Reset();
    // Reset prints its own prompt after the banner; one from Execute would come ahead of it.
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

// Prints the error itself, so a caller that gets true has only to stop.
bool Controller::Impl::RefuseWhileBusy() {
  if (!Busy()) return false;
  Error("Not while a link or transmission is running");
  return true;
}

void Controller::Impl::ModeCommand(Mode m) {
  if (RefuseWhileBusy()) return;
  // Listening gives way to the new mode instead of blocking it, so it does not run on under a mode
  // it was not started in.
  if (activity == Activity::kListen) NewActivity(Activity::kStandby);
  mode = m;
}

void Controller::Impl::TermCommand(const std::string& args) {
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

// The mode decides which of the two calls is shown or set: the selcall in AMTOR, mycall in PACTOR
// and RTTY. Input beyond 10 characters is cut off.
void Controller::Impl::MyCallCommand(const std::string& args) {
  bool amtor = mode == Mode::kAmtor;
  std::string call = Upper(FirstWord(args)).substr(0, 10);
  if (call.empty()) Plain(amtor ? "MYSelcall: " + myselcall + "\r" : "MYcall: " + mycall + "\r");
  else if (amtor) myselcall = SelcallFrom(call);
  else mycall = call;
}

void Controller::Impl::LineCommand(const std::string& args) {
  if (args.empty()) {
    Plain("LIn " + std::to_string(line_length) + "\r");
    return;
  }
  std::optional<int> n = Number(args);
  if (!n || *n < 1 || *n > 255) Error("Value out of range (1-255)");
  else line_length = *n;
}

void Controller::Impl::DisconnectCommand() {
  switch (activity) {
    case Activity::kLink: RequestDisconnect(); break;
    case Activity::kCalling: StopCall(); break;
    case Activity::kListen: NewActivity(Activity::kStandby); break;
    case Activity::kStandby: Error("No link"); break;
    // What remains are the transmissions; they are asked to end and finish by ticking, not stopped
    // on the spot.
    default:
      end_wanted = true;
      EnsureTicking();
      break;
  }
}

void Controller::Impl::ListenCommand(const std::string& args) {
  if (mode != Mode::kPactor) {
    Error("Only in PACTOR mode");
  } else if (args.empty()) {
    Plain(std::string("Listen ") + (activity == Activity::kListen ? "1" : "0") + "\r");
  } else if (args == "1") {
    // "L 1" while already listening does nothing, so the running session is not started afresh.
    if (!RefuseWhileBusy() && activity != Activity::kListen) StartListen(true);
  } else if (args == "0") {
    if (activity == Activity::kListen) NewActivity(Activity::kStandby);
  } else {
    Error("Value out of range (0-1)");
  }
}

void Controller::Impl::MonitorCommand() {
  if (mode != Mode::kAmtor) Error("Only in AMTOR mode");
  else if (!RefuseWhileBusy()) StartListen(false);
}

void Controller::Impl::UnprotoCommand(const std::string& args) {
  if (mode != Mode::kPactor) {
    Error("Only in PACTOR mode");
    return;
  }
  if (!args.empty() && args != "1" && args != "2") {
    Error("Value out of range (1-2)");
    return;
  }
  // No argument counts as "1"; only "2" passes true.
  if (!RefuseWhileBusy()) StartUnproto(args == "2");
}

void Controller::Impl::FecCommand() {
  if (mode != Mode::kAmtor) Error("Only in AMTOR mode");
  else if (!RefuseWhileBusy()) StartFec();
}

void Controller::Impl::BaudotCommand(const std::string& args) {
  if (args.empty()) {
    Plain("BAudot " + std::to_string(rtty_baud) + " Bd\r");
    return;
  }
  std::optional<int> n = Number(args);
  if (!n || *n < 30 || *n > 300) {
    Error("Value out of range (30-300)");
    return;
  }
  // The checks come before any change, so a refused command leaves mode and rate as they were.
  // Asking for the rate works even while busy.
  if (RefuseWhileBusy()) return;
  if (activity == Activity::kListen) NewActivity(Activity::kStandby);
  mode = Mode::kRtty;
  rtty_baud = *n;
}

void Controller::Impl::ConnectCommand(const std::string& args) {
  std::string call = Upper(FirstWord(args));
  if (call.empty()) Error("Call sign missing");
  else if (mode == Mode::kRtty) Error("Not in RTTY mode");
  else if (!RefuseWhileBusy()) StartCall(call);
}

void Controller::Impl::WruCommand(const std::string& args) {
  std::string a = Upper(args);
  if (a.empty()) Plain(std::string("WRU ") + (wru ? "ON" : "OFF") + "\r");
  else if (a == "ON") wru = true;
  else if (a == "OFF") wru = false;
  else Error("ON or OFF expected");
}

// Returns true once the name matches, even if the value is refused, so that Dispatch does not add
// an unknown command error. "MAXTRY 31" prints the range 1-30 and keeps the old value.
bool Controller::Impl::ParamCommand(const std::string& word, const std::string& args) {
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

std::string Controller::Impl::ParamValue(const Param& p) {
  return p.on_off ? (p.value ? "ON" : "OFF") : std::to_string(p.value);
}

// Mode, buffer, mail entry and command line are set back at once, while the banner and prompt
// follow 200 to 400 ms later. Terminal mode, call signs, line length and parameters are not set
// here.
void Controller::Impl::Reset() {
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

std::string Controller::Impl::Banner() const {
  std::string s = "\r\rPTC  ";
  // The faulty banner has the word only in capitals, so a case-sensitive search for "Pactor"
  // fails.
  s += opts.fault_no_pactor ? "PACTOR / AMTOR / RTTY CONTROLLER" : "Pactor / Amtor / RTTY Controller";
  s += "  V." + opts.firmware + "\r";
  s += "(c) 1991-1994, " + std::to_string(opts.tx_buffer) + " bytes transmit buffer, " +
       std::to_string(mailbox.size()) + " messages in the mailbox\r";
  return s;
}

}  // namespace ptcsim
