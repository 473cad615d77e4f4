// The receive stream decoder: routes the controller's marked text to the windows, the
// scrollback buffer and the receive file, decodes its status byte into the mode and link
// state, plays the link-state signals, answers WRU and picks up the partner's call.
#include "link/receive_stream.h"

#include "config/settings.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "files/journal.h"
#include "files/logbook.h"
#include "files/receive_file.h"
#include "files/scrollback.h"
#include "link/command_channel.h"
#include "link/controller.h"
#include "link/port_watch.h"
#include "link/serial_port.h"
#include "operation/mode_commands.h"
#include "pc/clock.h"
#include "pc/state.h"
#include "screen/bell_morse.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

char OpMode = 'P';
char LinkState = ' ';
char StandbyMode = 'P';
bool TempAmtor = false;
std::string StatusBits = "00";
std::string LinkBits;
std::string TransmitBit;
std::string ProtocolBits;
bool Transmitting = false;
bool Phasing = false;
std::string LastStatusText;
bool AmtorErrorMark = false;
bool UpperCaseAmtor = false;
std::string PartnerCall;
std::string TerminalText;

namespace {

constexpr size_t kMaxText = 255;
constexpr size_t kCallFromConnect = 10;
constexpr uint8_t kBackspace = 0x08, kTab = 0x09, kLF = 0x0A, kCR = 0x0D, kEsc = 0x1B;

uint8_t Low(uint16_t attr) { return static_cast<uint8_t>(attr & 0xFF); }

// The link code of the report LinkStateText last decoded; the codes are the decimal values of
// their '0'/'1' texts. The changes that belong to a new state happen when the code changes.
int LastLinkCode = 0;
bool IsStandbyCode(int code) { return code == 0 || code == 111; }

// The line after a '*' in PACTOR, read until its line end (its CR) while every byte in and
// after it goes through the decoder as any other does.
bool ConnectLineOpen = false;
std::string ConnectLine;

// A code of '0'/'1' characters read as a decimal number ("110" is 110); an empty code is 0.
int CodeValue(const std::string& code) {
  int value = 0;
  for (char c : code) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Text from the station goes into the journal too.
void Journal(uint8_t c) {
  if (CurrentAttr == Low(ReceiveAttr)) JournalReceived(c);
}

void StoreShown(uint8_t c) {
  PutWindowChar(c);
  ScrollbackStore(c);
  WriteReceiveFile(c);
  Journal(c);
}

void SetStreamAttr(uint16_t attr) {
  CurrentAttr = Low(attr);
  StreamAttr = Low(attr);
}

// The Morse pattern that marks a change to the link-state text t; empty for none.
std::string SignalPattern(const std::string& t) {
  if (t == "  STB   ") return "PPP";
  if (t == "CONNECT ") return "SPSP";
  if (t == "  FEC   ") return "PPSP";
  if (t == "Unpro(H)" || t == "Unpro(L)") return "PPS";
  if (t == " LISTEN ") return "PSPP";
  return "";  // "CALLING " and the RTTY text play nothing
}

void TakeConnectLineChar(uint8_t c);

// A text character: 0Ah, 0Dh and 20h-FFh other than '$'.
void ShowText(uint8_t c) {
  if (!DumbTerminal && LinkState == 'K' && !FileSending)
    WriteAt(35, LastRow, Low(Status1Attr), " TRAF ");
  if (UpperCaseAmtor && c >= 'a' && c <= 'z' && OpMode == 'A') c = static_cast<uint8_t>(c - 'a' + 'A');
  if (AmtorErrorMark) c = '_';
  StoreShown(c);
  AmtorErrorMark = false;
  GotoColRow(TxCol, TxRow);
  if (ConnectLineOpen)
    TakeConnectLineChar(c);
  else if (c == '*')
    ReadConnectLine();
}

// Takes one shown character into the open connect line; its CR ends the line.
void TakeConnectLineChar(uint8_t c) {
  if (c == kCR) {
    ConnectLineOpen = false;
    if (ConnectLine.find("CONNECTED TO") != std::string::npos && OpMode == 'P') {
      const size_t p = ConnectLine.find("TO");  // the call follows "TO" and one blank
      PartnerCall = p + 3 < ConnectLine.size() ? ConnectLine.substr(p + 3, kCallFromConnect)
                                               : std::string();
    }
  } else if (c >= 0x20 && ConnectLine.size() < kMaxText) {
    ConnectLine += static_cast<char>(c);
  }
}

// A status reply (1Eh and its status byte) that has come whole is paced by one wait: the
// character delay before the 1Eh, the flush pause (which a key ends) and the character delay
// after the status byte, the two reads taking at once what is already in the ring. They take
// the same as after the waits while nothing else can change what they take (no line feed due,
// no XON to go out when the ring empties) and the ring has room for all the line can bring
// meanwhile, so that no XOFF falls due in the wait.
bool WholeStatusReplyWaiting() {
  if (LineFeedDue || PeekByte(0) != ptc::StatusRequest || PeekByte(1) < 0) return false;
  return RingHasRoomFor(2u * Settings.CharDelay + FlushPause);
}

void PauseForStatusReport() { pc::PauseForKey(Settings.CharDelay, FlushPause, Settings.CharDelay); }

void ReadWholeStatusReport() {
  CursorOff();  // as for the flush pause
  const uint8_t b = ReadChar();
  const bool stale = !StatusAskedSinceCommand;
  if (!stale) StatusBits = BinaryText(b);
  PauseForStatusReport();
  if (!stale) ApplyStatusReport();
}

// A whole status reply in standby that reports what the last one did, with nothing after it,
// changes nothing that its pause could come between: ApplyStatusReport sets what is set already
// (no flush, no logbook line, no signal), and the pass after the pause finds no text, no key
// queued, nothing to send and the clock as it is shown.
// Called with the 1Eh taken.
bool ReportChangesNothing() {
  const int b = PeekByte(0);
  if (PeekByte(1) >= 0 || b == kCR || b == kLF) return false;  // a line end reads otherwise
  const std::string bits = BinaryText(static_cast<uint8_t>(b));
  const int code = CodeValue(bits.substr(1, 3));
  return !DumbTerminal && !FileSending && PortLostText.empty() && DirectPath() &&
         LinkState == 'S' && !TempAmtor && !Phasing && !LogLineBegun && IsStandbyCode(code) &&
         LastLinkCode == code && bits == StatusBits && LinkBits == bits.substr(1, 3) &&
         TransmitBit == bits.substr(4, 1) && ProtocolBits == bits.substr(5, 3) &&
         (LastStatusText == "  STB   " || Settings.SignalKind == 'n') &&
         PendingKeys.count == 0 && !QueuedToSend() && ClockUpToDate();
}

// The report of a whole reply that changes nothing is applied at once and its pause is held,
// so that the main loop's idle wait takes it in. When the status line, drawn anew, would not be
// what stands on its row (a message is there), the pause is waited as ever, so that the line
// replaces the message when it always did.
void HoldStatusReport() {
  StatusBits = BinaryText(ReadChar());
  ApplyStatusReport();
  if (StatusLineStands()) {
    pc::HoldPause(Settings.CharDelay, FlushPause, Settings.CharDelay);
    return;
  }
  CursorOff();
  PauseForStatusReport();
  DrawStatusLine();
}

void Process(bool in_pass);

}  // namespace

void ProcessReceived() { Process(false); }

void ProcessReceivedInPass() { Process(true); }

namespace {

void Process(bool in_pass) {
  if (!CharReady()) return;
  // Text without a new marker continues the stream of the last one. An attribute other than
  // the receive window's two, left behind by a command (the help screen, a prompt, the cleared
  // transmit window), would put the station's text under the transmit window or nowhere.
  if (CurrentAttr != Low(ReceiveAttr) && CurrentAttr != Low(DelayedAttr)) CurrentAttr = StreamAttr;
  if (!FileSending) {
    if ((DumbTerminal && KeyChar != kEsc) || (!PtcReady && !DumbTerminal) || LinkState == 'L')
      CurrentAttr = Low(ReceiveAttr);
  }
  if ((FirmwareDigit < 2 && (OpMode == 'A' || OpMode == 'B') &&
       (LinkState == 'U' || LinkState == 'K')) ||
      LinkState == 'U')
    CurrentAttr = Low(DelayedAttr);

  while (CharReady()) {
    const bool whole_reply = WholeStatusReplyWaiting();
    if (!whole_reply) pc::Delay(Settings.CharDelay);
    const uint8_t c = ReadChar();
    if (ConnectLineOpen && DumbTerminal && TerminalText.size() < kMaxText)
      TerminalText += static_cast<char>(c);
    switch (c) {
      case ptc::OwnText:
        SetStreamAttr(TransmitAttr);
        break;
      case ptc::ReceivedText:
        SetStreamAttr(ReceiveAttr);
        break;
      case ptc::DelayedText:
        SetStreamAttr(DelayedAttr);
        break;
      case ptc::StatusRequest: {
        // A reply to a request made before a command set the link state itself tells of the
        // state the command has left: it is read and paced as any other and changes nothing,
        // the status line included (which would take the state from the last report again).
        const bool stale = !StatusAskedSinceCommand;
        if (whole_reply && in_pass && !stale && ReportChangesNothing()) {
          HoldStatusReport();
        } else {
          if (whole_reply) {
            ReadWholeStatusReport();
          } else {
            PauseOrKey(FlushPause);
            ReadStatusReport();
          }
          if (!FileSending && !stale) DrawStatusLine();
        }
        // The status line leaves its own attribute behind; text that follows without a new
        // marker belongs to the stream it interrupted, and would otherwise be dropped.
        CurrentAttr = StreamAttr;
        return;
      }
      case kTab:
        TabInWindow();
        ScrollbackStore(kTab);
        WriteReceiveFile(kTab);
        Journal(kTab);
        break;
      case '$':
        if (ConnectLineOpen) {  // part of the connect line's text
          ShowText(c);
          break;
        }
        [[fallthrough]];
      case ptc::Wru:
        AnswerBack();
        StoreShown(c);
        break;
      case kBackspace:
        if (OpMode == 'A') return;  // AMTOR backspaces are dropped and end this round
        PutWindowChar(kBackspace);
        PutWindowChar(' ');
        PutWindowChar(kBackspace);
        ScrollbackStore(kBackspace);
        WriteReceiveFile(kBackspace);
        Journal(kBackspace);
        break;
      default:
        if (c == kLF || c == kCR || c >= 0x20) ShowText(c);
        break;  // other control codes are ignored
    }
  }
}

}  // namespace

void ReadStatusReport() {
  const uint8_t b = ReadChar();
  const bool stale = !StatusAskedSinceCommand;
  if (!stale) StatusBits = BinaryText(b);
  pc::Delay(Settings.CharDelay);
  if (!stale) ApplyStatusReport();
}

std::string BinaryText(uint8_t b) {
  std::string text(8, '0');
  for (int i = 0; i < 8; ++i)
    if (b & (0x80 >> i)) text[i] = '1';
  return text;
}

void ApplyStatusReport() {
  if (!DumbTerminal && StatusBits.size() >= 8) {
    LinkBits = StatusBits.substr(1, 3);
    ProtocolBits = StatusBits.substr(5, 3);
    TransmitBit = StatusBits.substr(4, 1);
    Transmitting = TransmitBit == "1";
  }
  const std::string t = LinkStateText();
  if (t == LastStatusText) return;
  switch (Settings.SignalKind) {
    case 'b':
      Beep(50, Settings.SignalFrequency);
      break;
    case 'm': {
      if (t == "  STB   ") LinkState = 'S';
      const std::string pattern = SignalPattern(t);
      if (!pattern.empty()) PlayMorse(pattern);
      break;
    }
    case 'n':
      return;  // not remembered either
    default:
      break;
  }
  LastStatusText = t;
}

std::string LinkStateText() {
  const int code = CodeValue(LinkBits);
  // A new set-up counts as a change, whatever the last report before it was.
  const bool code_changed = code != LastLinkCode || LinkState == ' ';
  const bool was_standby = IsStandbyCode(LastLinkCode);
  LastLinkCode = code;
  switch (code) {
    case 0:
    case 111: {
      const std::string text = LinkState == 'C' ? "CALLING " : "  STB   ";
      Phasing = false;
      if (LinkState != 'C') {
        // The flush takes the leftovers of what has just ended (a link, listen, a broadcast, a
        // new set-up), on the change into standby only: what the controller says in standby,
        // such as an incoming link's announcement or the answer to a command, is kept.
        const bool into_standby = LinkState != 'S' || !was_standby;
        LinkState = 'S';
        if (into_standby) FlushInput();
        CompleteLogLine();
      }
      if (LinkState == 'K' || LinkState == 'U') LinkState = 'S';
      if (TempAmtor) {  // a call goes on ('C' stays); only the mode returns
        OpMode = StandbyMode;
        TempAmtor = false;
        PauseOrKey(FlushPause);
        FlushInput();
      }
      return text;
    }
    // Word-out mode is chosen when the link comes up; Alt-W holds for the rest of it.
    case 1:
      TempAmtor = true;
      OpMode = 'A';
      LinkState = 'K';
      if (code_changed) WordOut = true;
      return "CONNECT ";
    case 10:
      OpMode = 'P';
      LinkState = 'K';
      if (code_changed) WordOut = false;
      return "CONNECT ";
    case 11:
      OpMode = 'A';
      if (LinkState != 'U') TempAmtor = true;
      return "  FEC   ";
    case 100:
      return Unproto200 ? "Unpro(H)" : "Unpro(L)";
    case 101: {
      const std::string rate = std::to_string(RttyBaud);
      if (TransmitBit == "0") LinkState = 'S';
      return "  " + rate + (rate.size() == 2 ? "    " : "   ");
    }
    case 110:
      LinkState = 'L';
      return " LISTEN ";
    default:
      return "        ";
  }
}

std::string ProtocolStateText() {
  switch (CodeValue(ProtocolBits)) {
    case 0:
      if (OpMode == 'A' && LinkState == 'L') {
        AmtorErrorMark = true;
        SendText(std::string(1, ptc::ChangeOver));
      }
      return "ERROR";
    case 1:
      return "REQU ";
    case 10:
      return "TRAF ";
    case 11:
      return "IDLE ";
    case 100:
      return "OVER ";
    case 101:
      if (LinkState == 'K') Phasing = true;
      return "PHASE";
    case 110:
      return "SYNC ";
    case 111:
      return "IGNOR";
    default:
      return "     ";
  }
}

void ReadConnectLine() {
  if (OpMode != 'P') return;
  ConnectLine.clear();
  ConnectLineOpen = true;
}

void AnswerBack() {
  if ((OpMode == 'A' || OpMode == 'P') && Settings.AutoAnswerBack == "ON") {
    SendText(ptc::AnswerBackText + Settings.MyCall + " " + Settings.MySelCall);
    SendText(std::string(1, ptc::CR));
    ChangeDirection();
  }
}

void ReceiveStreamGlobals(pc::GlobalState& each) {
  each(OpMode);
  each(LinkState);
  each(StandbyMode);
  each(TempAmtor);
  each(StatusBits);
  each(LinkBits);
  each(TransmitBit);
  each(ProtocolBits);
  each(Transmitting);
  each(Phasing);
  each(LastStatusText);
  each(AmtorErrorMark);
  each(UpperCaseAmtor);
  each(PartnerCall);
  each(TerminalText);
  each(LastLinkCode);
  each(ConnectLineOpen);
  each(ConnectLine);
}

}  // namespace koba
