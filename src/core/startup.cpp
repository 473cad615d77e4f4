// Start-up, the controller set-up and the ways out.
#include "core/startup.h"

#include <string>

#include "config/ini_file.h"
#include "config/installation.h"
#include "config/settings.h"
#include "core/main_loop.h"
#include "files/journal.h"
#include "files/logbook.h"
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
#include "pc/bus.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/state.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

bool PtcReady = false;
int16_t FirmwareDigit = 0;
uint16_t StartMode = pc::con::kCO80;
bool ControllerReached = false;
std::string NoControllerText;

namespace {

const std::string Esc(1, ptc::ESC);
const std::string Cr(1, ptc::CR);

void CursorToTransmit() { GotoColRow(TxCol, TxRow); }

// A controller in terminal mode 3 answers a status request at once, whatever it is doing; one
// that has said nothing this long after the request was begun is taken to be in none of its
// links (it is not in terminal mode 3, as after it was switched on).
constexpr unsigned kStatusAnswerMs = 250;

// Asks the controller for its status before the set-up sends it any text: true when it is still
// in a link, or calling or sending (the program ended without resetting it, or crashed), where
// the set-up's commands without an ESC would go out over the air. What else it sends meanwhile
// is thrown away by the set-up's first flush.
bool ControllerInLink() {
  const uint64_t deadline = pc::Millis() + kStatusAnswerMs;
  SendText(std::string(1, ptc::StatusRequest));
  bool reply = false;
  for (;;) {
    while (InputCount() > 0) {
      const uint8_t b = GetByte();
      if (reply) {
        const uint8_t link = (b >> 4) & 7;
        const bool transmitting = (b & 0x08) != 0;
        // Standby (0), listening (6) and RTTY reception (5) take commands as the set-up sends
        // them; an AMTOR or PACTOR link (1, 2), FEC (3), unproto (4), RTTY sending and a call
        // (7) take them as text.
        return link == 1 || link == 2 || link == 3 || link == 4 || link == 7 ||
               (link == 5 && transmitting);
      }
      reply = b == ptc::StatusRequest;
    }
    const uint64_t now = pc::Millis();
    if (now >= deadline) return false;
    pc::WaitEvent(static_cast<unsigned>(deadline - now));
  }
}

// Each flush of the ending's controller reset: the designed pause and a little of what the
// controller still sends.
constexpr unsigned kEndingFlushMs = 250;

void OpenConfiguredPort() {
  OpenPort(Settings.ComPort, Settings.BaudRate, Settings.WordLength, Settings.Parity,
           Settings.StopBits, 'S');
}

std::string ComName() {
  return "COM" + std::string(1, static_cast<char>('0' + Settings.ComPort % 10));
}

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

// "COM1 is /dev/ttyUSB7: No such file or directory": the device the port leads to and why it
// cannot be used.
std::string PortDeviceText() {
  const pc::ComDevice device = pc::ComDeviceState(Settings.ComPort);
  return ComName() + " is " + (device.fault.empty() ? "not there" : device.fault);
}

// The row above the message line holds the device and its reason while the message line tells
// what the design tells (the message line is the screen's last row). Empty text clears it.
void ShowPortDevice(const std::string& text) {
  const uint8_t row = static_cast<uint8_t>(LastRow - 1);
  BlankAt(1, row, 80);
  // A long device path gives way to the reason at its end; "COM1 is " stays.
  constexpr size_t kRoom = 78, kHead = 8;
  std::string shown = text.size() <= kRoom ? text
                                           : text.substr(0, kHead) + "..." +
                                                 text.substr(text.size() - (kRoom - kHead - 3));
  if (!shown.empty())
    WriteAt(static_cast<uint8_t>((80 - shown.size()) / 2 + 1), row,
            static_cast<uint8_t>(ErrorAttr), shown);
}

// Waits for a key as the prompt's ReadWindowKey does, and looks a few times a second whether the
// port's device has come meanwhile (an adapter plugged in). True when a key waits.
bool KeyOrPortDevice() {
  constexpr uint16_t kLookMs = 250;
  while (!pc::KeyPressed()) {
    if (PortPresent(Settings.ComPort)) return false;
    PauseOrKey(kLookMs);
  }
  return true;
}

}  // namespace

void StartUp() {
  // The exit handler is chained by ProgramRun: every ending unwinds to it and passes
  // ExitHandler before the host's own termination goes on. The console has no break check
  // to switch off: Ctrl-C and Ctrl-Break arrive as keys. An orderly ending asked for by the
  // host (SIGTERM, SIGHUP) is Leave, taken at the next wait for a key wherever it waits.
  pc::SetEndHandler(Leave);
  PtcReady = false;  // until a controller has answered
  ControllerReached = false;
  NoControllerText.clear();
  ReceiveFileIsOpen = false;  // no file is open when the program starts
  StartScreen();

  if (!ReadSettings()) DefaultSettings();
  // The file's VgaMode, VideoOutput and CgaSnow hold from the start, not only after the
  // installation screen or a shell call set the mode again.
  SetTextMode();
  ClearWindow();

  for (uint8_t n = 1; n <= 4; ++n) SetPort(n, Settings.ComBase[n - 1], Settings.ComIrq[n - 1]);
  ScrollbackAlloc();
  ShowTitle();

  bool told = false;
  for (;;) {
    if (PortPresent(Settings.ComPort)) {
      // A port opened while its device could not be taken (another program held it) was
      // programmed into nothing: it is programmed again on the device now there.
      if (told && PortIsOpen()) ClosePort();
      if (!PortIsOpen()) OpenConfiguredPort();
      // A device that is there but cannot be taken (another program holds it) is no port.
      if (PortPresent(Settings.ComPort)) break;
    }
    pc::con::Write('\a');
    const std::string message = "  Error: " + ComName() + " NOT installed !  ";
    const std::string device = PortDeviceText();
    NoControllerText = Trimmed(message) + "\n" + device;
    ShowPortDevice(device);
    told = true;
    ShowError(message);
    // The way out of a port that never answers: Q ends the program, as at "NO RESPONSE".
    ShowError("Use  Q  to stop or any other key for configuration!", 'n');
    // A device that comes while the prompt waits is taken as the key would be: the set-up runs.
    if (!KeyOrPortDevice()) continue;
    ReadWindowKey();
    if (KeyChar == 'Q' || KeyChar == 'q') Leave();
    InstallationScreen();
  }
  if (told) ShowPortDevice("");
}

void StartScreen() {
  SaveCursorShape();
  StartMode = pc::con::LastMode();
  DetectVideo();
  TopRow = 1;
  Settings.VideoOutput = 'R';
  Settings.CgaSnow = 'n';
  ChooseColourSet();
}

void ResetSession() {
  PendingKeys.count = 0;
  WordBuffer.count = 0;
  PollCounter = 100;
  StatusBits = "00";
  RttyBaud = 45;
  DumbTerminal = false;
  LineFeedDue = false;
  // An open receive file stays open and goes on recording: a new set-up (Shift-Tab, Alt-C, a
  // device that came back) is no reason to end the operator's capture of a QSO.
  FileSending = false;
  ViewerOpen = false;
  KeyBarShown = false;
  PtcReady = false;
  WordOut = false;
  EchoingTyping = false;
  Transmitting = false;
  PactorHelpSaved = false;
  AmtorHelpSaved = false;
  TempAmtor = false;
  Unproto200 = false;
  CallListPresent = false;
  // A begun log line is completed first: the next connection would be written onto it.
  CompleteLogLine();
  LogLineBegun = false;
  UpperCaseAmtor = false;
  KeyScan = 0;
  KeyChar = 0;
  OpMode = 'P';
  LinkState = ' ';
  LastClockText.clear();
  PartnerCall.clear();
  LastCall.clear();
  StandbyMode = 'P';
  LogInfo.clear();
  FlushPause = 170;
}

void SetUpController() {
  bool again = false;
  do {
    WatchPort();  // a device renewed since the port was opened is programmed anew
    ResetSession();
    LoadCallList();
    OutputWindow(1, 1, 80, LastRow);
    ClearWindow();
    DrawLayout();
    WriteAt(22, 1, static_cast<uint8_t>(BlinkAttr), " QRX ");
    CursorToTransmit();
    // A controller may still be in a link (the program ended without resetting it): its
    // commands without an ESC would go out as text. The first try ends such a link first when
    // the controller's status shows one; each further try ends it in any case, for a controller
    // that could not tell.
    if (again || ControllerInLink()) {
      SendText(Esc);
      SendText(ptc::HardDisconnect + Cr);
      FlushInput();
    }
    again = true;
    SendText(Esc);
    SendText(ptc::Pactor + Cr);
    FlushInput();
    SendText(ptc::TerminalMode3 + Cr);
    FlushInput();
    SendText(ptc::Reset + Cr);
    pc::Delay(500);
    CheckReady();
  } while (!PtcReady);

  SendText(ptc::MyCallCommand + Settings.MyCall + Cr);
  PauseOrKey(FlushPause);
  ShowOwnCall();
  WriteAt(7, 1, static_cast<uint8_t>(BorderAttr), " " + DateText() + " ");
  CursorToTransmit();
  SendText(ptc::Amtor + Cr);
  FlushInput();
  SendText(ptc::MyCallCommand + Settings.MyCall + Cr);
  PauseOrKey(FlushPause);
  ShowSelCall();
  SendText(Esc);
  SendText(ptc::LineLength130);
  SendText(Cr);
  FlushInput();
  // The program answers a WRU itself when AutoAnswerBack is "ON"; the controller's own
  // answer-back is switched off then, so that the station never gets two answers.
  if (Settings.AutoAnswerBack == "ON") {
    SendText(Esc);
    SendText(ptc::WruOff + Cr);
    FlushInput();
  }
  CursorToTransmit();
  SendText(Esc + ptc::Pactor + Cr);
  pc::Delay(500);
  FlushInput();
  ShowOwnCall();
  CursorToTransmit();
  StreamAttr = static_cast<uint8_t>(TransmitAttr);
  UpdateClock();
  {
    uint16_t hour, minute, second, hundredths;
    pc::GetTime(hour, minute, second, hundredths);
    LastKeyMinute = static_cast<uint16_t>(hour * 60 + minute);
  }
  MarginLineLength();
}

void CheckReady() {
  std::string answer, dot_text;
  bool dot = false;
  pc::Delay(1000);
  if (!CharReady()) {
    NoResponse();
    return;
  }
  while (CharReady()) {
    uint8_t c = ReadChar();
    if (c == ' ') dot = false;
    if (c == '.') dot = true;
    CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
    if (answer.size() < 255) answer += static_cast<char>(c);
    PutWindowChar(c);
    if (dot && dot_text.size() < 255) dot_text += static_cast<char>(c);
  }
  if (answer.find("Pactor") != std::string::npos) {
    PtcReady = true;
    ControllerReached = true;
    NoControllerText.clear();
    FirmwareDigit = 0;
    if (dot_text.size() >= 2 && dot_text[1] >= '0' && dot_text[1] <= '9')
      FirmwareDigit = static_cast<int16_t>(dot_text[1] - '0');
  } else {
    NoControllerText = "PTC  not  READY !";
    ShowError("  PTC  not  READY !  ");
    PauseOrKey(3000);
  }
}

void NoResponse() {
  NoControllerText = "NO RESPONSE from PTC";
  ShowError("NO RESPONSE from PTC");
  ShowError("Use ALT-C for configuration or  Q  to stop!");
  CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
  ReadWindowKey();
  if (KeyChar == 'Q' || KeyChar == 'q') Leave();
  InstallationScreen();
  PtcReady = false;
}

void ResetController(unsigned flush_limit_ms) {
  if (LinkState != 'S') {
    SendText(Esc);
    SendText(ptc::HardDisconnect + Cr);
    FlushInput(flush_limit_ms);
  }
  SendText(Esc);
  SendText(ptc::Pactor + Cr);
  FlushInput(flush_limit_ms);
  SendText(Esc);
  SendText(ptc::Reset + Cr);
}

void Leave() {
  pc::BeginEnding();  // an end request now ends nothing more than this; no device is opened
  // Against a controller that never stops sending the reset takes at most about 0.85 s with
  // the built-in delays, well within the grace a host gives an ending asked for by a signal.
  // It goes to the device the port holds, and nowhere when that has gone.
  if (PtcReady && !PortDeviceGone()) ResetController(kEndingFlushMs);
  ScrollbackFree();
  ClosePort();
  if (ReceiveFileIsOpen) CloseReceiveFile();
  pc::con::TextMode(StartMode);
  pc::con::ClrScr();
  pc::Halt(0);
}

void ExitHandler(bool run_time_error) {
  pc::BeginEnding();
  JournalClose();
  CurrentAttr = static_cast<uint8_t>(CurrentAttr & 0x8F);
  pc::con::ClrScr();
  // The previous exit handler is the host's own ending, which goes on once ProgramRun returns.
  if (PortIsOpen()) ClosePort();
  // Every ending completes a begun log line with the time of the ending.
  CompleteLogLine();
  if (run_time_error) {
    if (ReceiveFileIsOpen) CloseReceiveFile();
    pc::con::TextMode(StartMode);
    pc::con::ClrScr();
  }
  // Whatever the ending, the receive file is closed, as the system closes a program's files.
  ReleaseReceiveFile();
}

void Reconfigure() {
  InstallationScreen();
  DrawStatusLine();
  if (ColoursChanged) DrawLayout();
  if (OpMode == 'A')
    ShowSelCall();
  else
    ShowOwnCall();
  WriteAt(7, 1, static_cast<uint8_t>(BorderAttr), " " + DateText() + " ");
  std::string t = TimeText();
  WriteAt(22, 1, static_cast<uint8_t>(BorderAttr), " " + t + " ");
  LastClockText = t;
  CursorToTransmit();
}

void StartUpGlobals(pc::GlobalState& each) {
  each(PtcReady);
  each(ControllerReached);
  each(NoControllerText);
  each(FirmwareDigit);
  each(StartMode);
}

}  // namespace koba
