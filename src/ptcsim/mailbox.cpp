// The mailbox and the logbook of past connections.

#include "ptcsim/controller_impl.h"

namespace ptcsim {

using namespace detail;

void Controller::Impl::Log() {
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

void Controller::Impl::MailCommand(const std::string& args) {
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

void Controller::Impl::MailChar(uint8_t c) {
  if (c == 0x08 || c == 0x7F) {
    if (!mail_text.empty()) {
      mail_text.pop_back();
      Echo("\b \b");
    }
  } else if ((c == '\r' || c == '\t' || c >= 0x20) && mail_text.size() < kMaxMessage) {
    mail_text += static_cast<char>(c);
    text_taken += static_cast<char>(c);
    Echo(std::string_view(reinterpret_cast<const char*>(&c), 1));
  }
}

void Controller::Impl::StoreMail() {
  mailbox.push_back({mycall, mail_to, Clock(), mail_text});
  mail_entry = false;
  command_mode = true;
  cmd_line.clear();
  Plain("\rMessage " + std::to_string(mailbox.size()) + " for " + mail_to + " stored, " +
        std::to_string(mail_text.size()) + " bytes\r");
  Plain(Prompt());
}

void Controller::Impl::MakeHistory() {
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

}  // namespace ptcsim
