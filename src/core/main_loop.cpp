// The main loop and the keyboard dispatch.
#include "core/main_loop.h"

#include <string_view>

#include "config/settings.h"
#include "core/startup.h"
#include "dos/shell.h"
#include "files/journal.h"
#include "files/logbook.h"
#include "files/printing.h"
#include "files/receive_file.h"
#include "files/scrollback.h"
#include "files/transmit_file.h"
#include "files/viewer.h"
#include "link/command_channel.h"
#include "link/controller.h"
#include "link/port_watch.h"
#include "link/receive_stream.h"
#include "link/serial_port.h"
#include "operation/call_list.h"
#include "operation/calling.h"
#include "operation/mode_commands.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/state.h"
#include "screen/bell_morse.h"
#include "screen/frequency.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

uint8_t KeyChar = 0;
uint8_t KeyScan = 0;
PendingKeysType PendingKeys;
bool DumbTerminal = false;
uint16_t PollCounter = 100;
uint16_t LastKeyMinute = 0;
std::string LastClockText;

namespace {

// An idle pass (no key, no controller input) stands for this long, so that the 101-pass poll
// period comes to about half a second.
constexpr unsigned IdleWaitMs = 5;

// Why a pass ends the loop: a new controller set-up is asked for.
enum class PassResult { Continue, Restart };

// The time of day in whole minutes since midnight. Idle minutes are counted on it, so that
// they come out right across a change of the hour (and of the day), for blank times beyond
// an hour too.
uint16_t MinuteOfDay() {
  uint16_t hour, minute, second, hundredths;
  pc::GetTime(hour, minute, second, hundredths);
  return static_cast<uint16_t>(hour * 60 + minute);
}

void RestoreKeyBarRow() {
  RestoreArea(5, 2, SeparatorRow, 79, SeparatorRow);
  KeyBarShown = false;
}

bool EchoLineFeed() {
  return LinkState == 'U' || LinkState == 'K' || DumbTerminal ||
         ((OpMode == 'A' || OpMode == 'B') && LinkState == 'S');
}

bool WordOutActive() { return WordOut && (LinkState == 'U' || LinkState == 'K'); }

// Esc while sending unproto is refused with a message (outside dumb terminal mode).
bool EscRefused() { return LinkState == 'U' && !DumbTerminal; }

// The bytes a key may send at once: in word-out mode the word with its end, or the word begun
// before an Esc and the Esc. An Esc refused while sending unproto sends nothing.
size_t BytesOfKey() {
  if (KeyChar == 0x0A) return 0;
  if (KeyChar == ptc::ESC) return EscRefused() ? 0 : (WordOutActive() ? WordBuffer.count : 0) + 1u;
  if (WordOutActive()) return KeyChar == 0x08 ? 0 : WordBuffer.count + 1u;
  return 1;
}

void EchoKey() {
  switch (KeyChar) {
    case 0x08:
      PutTransmitText("\x08\xFF\x08");
      break;
    case 0x02: case 0x04: case 0x19: case 0x1A:
      ShowCtrlKey();
      break;
    case 0x0D:
      PutTransmitText("\r");
      break;
    case 0x0A:
      if (EchoLineFeed()) PutTransmitText("\n");
      break;
    case 0x09:
      CurrentAttr = static_cast<uint8_t>(TransmitAttr);
      TabInWindow();
      break;
    case 0x1B:
      if (!DumbTerminal) {
        CurrentAttr = static_cast<uint8_t>(TransmitAttr);
        if (LinkState == 'U')
          ShowError("  Switch for command mode to STANDBY first  ");
        else
          SendText(std::string(1, ptc::ESC));
      } else {
        CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
        SendText(std::string(1, ptc::ESC));
      }
      break;
    default:
      if (KeyChar < 0x20) return;  // sent, not echoed; the attribute stays
      PutTransmitText(std::string(1, static_cast<char>(KeyChar)));
      break;
  }
  CurrentAttr = StreamAttr;
}

void OrdinaryKey() {
  // While the controller holds our sending, typing waits in the serial driver's transmit
  // queue; a key that no longer fits there beside the room kept for commands is refused,
  // neither sent nor shown.
  if (BytesOfKey() > 0 && TransmitRoom() < BytesOfKey() + CommandRoom) {
    if (KeyChar == ptc::CR) PendingKeys.count = 0;  // nor its LF
    ShowError(TransmitQueueFull);
    CurrentAttr = StreamAttr;
    return;
  }
  if (KeyChar != ptc::ESC) JournalSent(KeyChar);
  // An Esc is never part of a word: it is sent or refused by its echo rule alone. The word
  // typed before it is text for the station and goes out first, so that the command holds only
  // what is typed after the Esc.
  if (WordOutActive()) {
    if (KeyChar != ptc::ESC) WordOutKey(KeyChar);
    else if (!EscRefused()) SendUnfinishedWord();
  } else if (KeyChar != ptc::ESC) {
    SendChar(KeyChar);
  }
  EchoingTyping = true;
  EchoKey();
  EchoingTyping = false;
}

void ToggleDumbTerminal() {
  CursorOn();
  if (KeyBarShown) RestoreKeyBarRow();
  DumbTerminal = !DumbTerminal;
  if (LinkState == 'L') ToggleListen();
  DrawStatusLine();
  if (DumbTerminal) TerminalText.clear();
  FlushInput();
}

// Consulted in every mode, dumb terminal mode included.
PassResult FirstKeyTable() {
  switch (KeyScan) {
    case 0x0F:  // Shift-Tab
      ResetController();
      return PassResult::Restart;
    case 0x1F: TransmitFile(); break;         // Alt-S
    case 0x44: ToggleDumbTerminal(); break;   // F10
    case 0x5F: HardDisconnect(); break;       // Ctrl-F2
    case 0x60: HardDisconnect(); break;       // Ctrl-F3
    case 0x69: PactorHelp(); break;           // Alt-F2
    case 0x6A: AmtorHelp(); break;            // Alt-F3
    case 0x6C: ChooseFromCallList(); break;   // Alt-F5
    default: break;
  }
  return PassResult::Continue;
}

void ToggleUpperCaseAmtor() {
  UpperCaseAmtor = !UpperCaseAmtor;
  WriteAt(75, 1, static_cast<uint8_t>(BorderAttr), UpperCaseAmtor ? " U " : "\xCD\xCD\xCD");
  GotoColRow(TxCol, TxRow);
}

// Not consulted in dumb terminal mode.
PassResult SecondKeyTable() {
  switch (KeyScan) {
    case 0x3B: ShowHelp(); break;       // F1
    case 0x23: ShowHelp(); break;       // Alt-H
    case 0x3C: PactorStandby(); break;  // F2
    case 0x3D: AmtorStandby(); break;   // F3
    case 0x3E: RttyStandby(); break;    // F4
    case 0x3F: CallPrompt(); break;     // F5
    case 0x40: ToggleListen(); break;   // F6
    case 0x41:                          // F7
      Unproto200 = false;
      ToggleUnproto();
      break;
    case 0x42: SendCqText(); break;     // F8
    case 0x43: ShowAll(); break;        // F9
    case 0x68:                          // Alt-F1
      if (!CharReady()) {
        if (KeyBarShown)
          RestoreKeyBarRow();
        else
          ShowKeyBar();
      }
      break;
    case 0x6E:                          // Alt-F7
      Unproto200 = true;
      if (OpMode == 'P') ToggleUnproto();
      break;
    case 0x1E: RunEditor(); break;      // Alt-A
    case 0x30: ScrollbackView(); break; // Alt-B
    case 0x2E:                          // Alt-C
      if (LinkState == 'S') {
        Reconfigure();
        return PassResult::Restart;
      }
      ShowError("Only in STB mode");
      break;
    case 0x21:                          // Alt-F
      if (ReceiveFileIsOpen)
        CloseReceiveFile();
      else
        OpenReceiveFile();
      break;
    case 0x25: EditPartnerCall(); break;   // Alt-K
    case 0x26: ShowLogbook(); break;       // Alt-L
    case 0x17: EnterLogInfo(); break;      // Alt-I
    case 0x18: DosShell(); break;          // Alt-O
    case 0x19: PrintFile(); break;         // Alt-P
    case 0x13: ClearReceiveWindow(); break;   // Alt-R
    case 0x14: ClearTransmitWindow(); break;  // Alt-T
    case 0x15:                             // Alt-Y
      ScrollbackFree();
      ScrollbackAlloc();
      break;
    case 0x16: ToggleUpperCaseAmtor(); break;  // Alt-U
    case 0x2F: ViewFile(ViewMode::File); break;  // Alt-V
    case 0x11:                             // Alt-W
      WordOut = !WordOut;
      DrawStatusLine();
      break;
    case 0x4F: ChangeDirection(); break;   // End
    case 0x53: ChangeDirection(); break;   // Del
    case 0x75: SendCallsLine(); break;     // Ctrl-End
    default: break;                        // Alt-7 (7Eh) among them: no action
  }
  return PassResult::Continue;
}

void ConfirmLeave() {
  CurrentAttr = static_cast<uint8_t>(WindowAttr);
  uint8_t r = static_cast<uint8_t>(LastRow / 3);
  SaveArea(1, 5, r, 75, static_cast<uint8_t>(r + 5));
  DrawFrame(5, r, 75, static_cast<uint8_t>(r + 5));
  CursorOff();
  ClearWindow();
  WriteAt(27, static_cast<uint8_t>(r + 2), static_cast<uint8_t>(ErrorAttr),
          " Please confirm  Y or N : ");
  ReadWindowKey();
  RestoreArea(1, 5, r, 75, static_cast<uint8_t>(r + 5));
  if (KeyChar == 'Y' || KeyChar == 'y') Leave();
}

// At each status poll: a device that went away is told on the message line, which stands in
// for the status line until it is back (no state is claimed for a controller that cannot be
// heard); a device that is back, or a new one, gets its controller set up again as Shift-Tab
// sets it up.
PassResult WatchDevice() {
  switch (WatchPort()) {
    case PortChange::Lost:
      LinkState = ' ';
      ShowError(PortLostText);
      DrawStatusLine();
      return PassResult::Continue;
    case PortChange::Back:
      ResetController();
      return PassResult::Restart;
    case PortChange::None:
      break;
  }
  return PassResult::Continue;
}

// One pass; Restart when the operator asked for a new controller set-up.
PassResult Pass(bool& idle) {
  CursorOn();
  UpdateClock();
  ShowFrequency();

  bool key = pc::KeyPressed() || PendingKeys.count > 0;
  if (key) {
    IdleMinutes = 0;
    LastKeyMinute = MinuteOfDay();
    if (!ScreenOn) UnblankScreen();
    if (PendingKeys.count > 0) {
      KeyChar = PendingKeys.chars[--PendingKeys.count];
      KeyScan = 0;
    } else {
      ReadKeyCode();
    }
    if (KeyScan != 0 || LinkState == 'L') {
      if (FirstKeyTable() == PassResult::Restart) return PassResult::Restart;
    } else if (KeyChar != 0) {  // 0 and 0 (Ctrl-Break) is no key at all
      OrdinaryKey();
    }
    if (!DumbTerminal && SecondKeyTable() == PassResult::Restart) return PassResult::Restart;
  } else {
    UpdateClock();
    if (ScreenOn) IdleMinutes = static_cast<uint16_t>((MinuteOfDay() + 1440 - LastKeyMinute) % 1440);
  }

  SendQueued();
  bool input = CharReady();
  ProcessReceivedInPass();
  JournalLinkState();

  ++PollCounter;
  if (PollCounter > 100 || LinkState == 'L') {
    if (WatchDevice() == PassResult::Restart) return PassResult::Restart;
    if (PortLostText.empty() && !CharReady() && !DumbTerminal)
      SendText(std::string(1, ptc::StatusRequest));
    PollCounter = 0;
    if (Settings.DiskLog == "ON" && !PartnerCall.empty()) LogConnectionStart();
  }

  if (KeyScan == 0x2D) ConfirmLeave();
  // Alt-X answered with Alt-X: the quick ending, without Leave; the exit handler closes the
  // port and clears the screen.
  if (KeyScan == 0x2D) pc::Halt(0);

  idle = !key && !input;
  return PassResult::Continue;
}

}  // namespace

void PushPendingKey(uint8_t c) {
  if (PendingKeys.count < sizeof PendingKeys.chars) PendingKeys.chars[PendingKeys.count++] = c;
}

namespace {

// A run of idle passes is one sleep: until the next key or controller byte, the pass at which
// the status poll falls due, or the next minute of the clock (and of the blanking count),
// whichever comes first. The idle passes the sleep stood for are counted towards the poll.
//
// A status report's pause that is held (it changed nothing) is part of the sleep: the pass
// before the sleep, made at once, is the one the pause was followed by, and the idle passes
// count from the pause's end. A sleep that ends with the pause (a key that ended it, bytes
// that came during it, the minute) gives that pass back: the next pass is made in its place,
// at the moment the pause would have let it begin.
void GiveBackPass() {
  if (PollCounter > 0) --PollCounter;
}

void IdleWait() {
  const unsigned passes = LinkState == 'L' || PollCounter >= 100 ? 0 : 100u - PollCounter;
  uint64_t ms = uint64_t{passes + 1} * IdleWaitMs;
  uint16_t hour, minute, second, hundredths;
  pc::GetTime(hour, minute, second, hundredths);
  const uint64_t from = pc::HeldPauseEnd();
  const uint64_t held = from - pc::Millis();
  const uint64_t to_minute = (60u - second) * 1000u - hundredths * 10u;
  if (to_minute < ms + held) ms = to_minute > held ? to_minute - held : 0;
  if (!pc::WaitEvent(static_cast<unsigned>(ms))) {
    GiveBackPass();
    return;
  }
  const uint64_t stood_for = (pc::Millis() - from) / IdleWaitMs;
  PollCounter = static_cast<uint16_t>(PollCounter + (stood_for < passes ? stood_for : passes));
}

}  // namespace

void MainLoop() {
  for (;;) {
    bool idle = false;
    if (Pass(idle) == PassResult::Restart) return;
    // A key that waits ends the idle wait at once (or with a held pause, as it ends it).
    if (idle && !CharReady() && !QueuedToSend()) IdleWait();
  }
}

void ReadWindowKey() {
  KeyChar = pc::ReadKey();
  KeyScan = KeyChar == 0 ? pc::ReadKey() : 0;
}

void ReadKeyCode() {
  ReadWindowKey();
  if (KeyChar == ptc::CR) {
    PendingKeys.count = 0;
    PushPendingKey(0x0A);
  }
}

bool ClockUpToDate() {
  uint16_t hour, minute, second, hundredths;
  pc::GetTime(hour, minute, second, hundredths);
  const char shown[] = {static_cast<char>('0' + hour / 10 % 10), static_cast<char>('0' + hour % 10), ':',
                        static_cast<char>('0' + minute / 10 % 10), static_cast<char>('0' + minute % 10)};
  return LastClockText == std::string_view(shown, sizeof shown);
}

void UpdateClock() {
  std::string t = TimeText();
  if (!CharReady() && t != LastClockText) {
    CursorOff();
    WriteAt(22, 1, static_cast<uint8_t>(BorderAttr), " " + t + " ");
    LastClockText = t;
    GotoColRow(TxCol, TxRow);
  }
}

void MainLoopGlobals(pc::GlobalState& each) {
  each(KeyChar);
  each(KeyScan);
  each(PendingKeys);
  each(DumbTerminal);
  each(PollCounter);
  each(LastKeyMinute);
  each(LastClockText);
}

}  // namespace koba
