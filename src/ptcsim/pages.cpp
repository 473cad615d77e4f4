// The pages the controller prints on request: its help and the list of all parameters.

#include "ptcsim/controller_impl.h"

namespace ptcsim {

using namespace detail;

namespace {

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

std::string Controller::Impl::ModeName() const {
  static constexpr const char* kNames[] = {"PACTOR", "AMTOR", "RTTY"};
  return kNames[static_cast<int>(mode)];
}

void Controller::Impl::Help() {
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

void Controller::Impl::ShowAll() {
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

}  // namespace ptcsim
