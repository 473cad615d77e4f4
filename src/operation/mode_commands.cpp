// The mode commands of the function keys: PACTOR, AMTOR and RTTY standby, listen, unproto, FEC
// and RTTY transmission, the controller's parameter list and help pages, the hard disconnect.
#include "operation/mode_commands.h"

#include <string>

#include "core/main_loop.h"
#include "link/command_channel.h"
#include "link/controller.h"
#include "link/receive_stream.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/state.h"
#include "screen/bell_morse.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"

namespace koba {

// Switches the controller between PACTOR, AMTOR and RTTY ('P', 'A' and 'B' in OpMode) and turns
// listening, unproto, FEC and transmission on and off. LinkState decides what a key may do: 'S' is
// standby, 'L' listening, 'U' unproto, FEC or RTTY transmission, 'C' calling and 'K' connected.
// The mode and link commands test these two variables, send their text, and then set the new state
// themselves without reading it from an answer. A refusal returns early through ShowError, before
// the closing step that records a new mode. The help pages work apart from this, on captured
// screens.
uint16_t RttyBaud = 45;
bool Unproto200 = false;
// Set by HelpPage after the first capture and not cleared in these commands, so the controller is
// asked for each page once.
bool PactorHelpSaved = false, AmtorHelpSaved = false;
SavePage PactorHelpPage, AmtorHelpPage;

namespace {

const std::string kEsc(1, ptc::ESC);
const std::string kCr(1, ptc::CR);

void Send(const std::string& text) { SendText(text); }
// ESC, the command and CR.
void Command(const std::string& command) { SendText(kEsc + command + kCr); }

void PactorEnd() {
  // The old mode must still be in OpMode here: the signal sounds on a change of mode, and F2
  // pressed in PACTOR standby stays silent.
  if (OpMode != 'P') PlaySignal("PSSP");
  LinkState = 'S';
  OpMode = 'P';
  ShowOwnCall();
  WordOut = false;
  StandbyMode = 'P';
}

void AmtorEnd() {
  LinkState = 'S';
  ShowSelCall();
  if (OpMode != 'A') PlaySignal("PS");
  OpMode = 'A';
  WordOut = true;
  // RTTY standby leaves StandbyMode alone, so it keeps 'P' or 'A' from the last PACTOR or AMTOR
  // standby.
  StandbyMode = 'A';
}

// Shows a controller help page: the captured one, or the controller's answer (asked for by
// `ask`) captured into `page`; then waits for a key and gives the main screen back.
void HelpPage(SavePage& page, bool& saved, bool cursor_home_first, void (*ask)()) {
  const uint8_t col = WhereCol(), row = WhereRow();
  // Save page 1 holds the main screen while the help is up; the captured help goes to `page`, so
  // the two do not overwrite each other.
  SaveArea(1, 1, 1, 80, LastRow);  // the main screen
  if (saved) {
    RestoreArea(page, 1, 1, 80, LastRow);
  } else {
    CurrentAttr = static_cast<uint8_t>(InputAttr);
    DrawFrame(1, 1, 80, LastRow);
    if (cursor_home_first) GotoColRow(1, 1);
    ask();
    GotoColRow(1, 1);
    ShowControllerPage();
  }
  SaveArea(page, 1, 1, 80, LastRow);
  saved = true;
  if (pc::ReadKey() == 0) pc::ReadKey();  // the second byte of an extended key
  while (pc::KeyPressed()) pc::ReadKey();
  RestoreArea(1, 1, 1, 80, LastRow);
  GotoColRow(col, row);
}

}  // namespace

void PactorStandby() {
  switch (OpMode) {
    case 'A':
      if (LinkState == 'K') return ShowError("Amtor LINK DOWN first !");
      if (LinkState == 'U') return ShowError("Switch  FEC  OFF first !");
      if (LinkState == 'L') LinkState = 'S';
      if (LinkState == 'C') return ShowError("Switch CALLING OFF first !");
      Command(ptc::Pactor);
      FlushInput();
      break;
    case 'P':
      // F2 does nothing at all here, while plain standby falls through to PactorEnd and only
      // renews the state.
      if (LinkState == 'U' || LinkState == 'L') return;
      if (LinkState == 'K' || LinkState == 'C') {
        // A link is ended in steps: a change-over if this side is not transmitting, a second for
        // it to take effect, then ESC, and half a second later the disconnect command.
        if (!Transmitting) Send(std::string(1, ptc::ChangeOver));
        pc::Delay(1000);
        Send(kEsc);
        pc::Delay(500);
        Send(ptc::Disconnect + kCr);
        FlushInput();
        PartnerCall.clear();
        LinkState = 'S';
      }
      break;
    case 'B':
      if (LinkState == 'U') return ShowError("Switch  TRANSMIT  OFF first !");
      CurrentAttr = static_cast<uint8_t>(TransmitAttr);
      Command(ptc::Pactor);
      pc::Delay(4u * FlushPause);
      FlushInput();
      break;
    default:
      break;
  }
  PactorEnd();
}

void AmtorStandby() {
  switch (OpMode) {
    case 'P':
      // Turning 'L' into 'S' before the tests is harmless to them: none of them refuses 'S', so a
      // refusal never leaves a changed state behind.
      if (LinkState == 'L') LinkState = 'S';
      if (LinkState == 'K') return ShowError("Disconnect first !");
      if (LinkState == 'U') return ShowError("Switch UNPROTO OFF first !");
      if (LinkState == 'C') return ShowError("Switch CALLING OFF first !");
      Send(ptc::Amtor + kCr);
      FlushInput();
      break;
    case 'A':
      if (LinkState == 'L') return;
      if (LinkState == 'K') {
        if (TransmitBit == "0") Send(std::string(1, ptc::ChangeOver));
        Send(std::string(1, ptc::EndOfText));
        pc::Delay(3000);
        PartnerCall.clear();
        LinkState = 'S';
        Send(kEsc);
        FlushInput();
        return;  // the link ends in AMTOR: no common end, no signal
      }
      // A call is broken off by ESC, the end command and ESC again; AmtorEnd then sets LinkState
      // to 'S'.
      if (LinkState == 'C') {
        Send(kEsc);
        FlushInput();
        Send(ptc::EndListen + kCr);
        FlushInput();
        Send(kEsc);
        FlushInput();
        PartnerCall.clear();
      }
      break;
    case 'B':
      // This must be tested before the nested PactorStandby: that one would refuse too, but only
      // return here, and the AMTOR command would still go out.
      if (LinkState == 'U') return ShowError("Switch  TRANSMIT OFF first !");
      Send(kEsc);
      // It leaves OpMode at 'P', so AmtorEnd sees a change of mode and plays the AMTOR signal as
      // well.
      PactorStandby();  // leaves RTTY for PACTOR, with its own signal
      FlushInput();
      Send(ptc::Amtor + kCr);
      FlushInput();
      break;
    default:
      break;
  }
  AmtorEnd();
}

void RttyStandby() {
  if (LinkState == 'C') return ShowError("Switch  CALLING OFF  first !");
  if (LinkState == 'K') return ShowError("DISCONNECT first !");
  if (LinkState == 'L') LinkState = 'S';
  switch (OpMode) {
    case 'P':
      if (LinkState == 'U') return ShowError("Switch  UNPROTO OFF  first !");
      // RTTY is entered from AMTOR, so PACTOR goes there first; the AMTOR case below has nothing
      // to send.
      Command(ptc::Amtor);
      FlushInput();
      break;
    case 'A':
      if (LinkState == 'U') return ShowError("Switch  FEC OFF  first !");
      break;
    case 'B':
      return;  // F4 in RTTY does nothing
    default:
      break;
  }
  // The rate has to be settled before the baud command is built from RttyBaud; the three sends
  // that follow make one command line.
  AskRttyBaud();
  Send(kEsc);
  Send(ptc::Baud + NumText(RttyBaud));
  Send(kCr);
  FlushInput();
  ShowOwnCall();
  if (OpMode != 'B') PlaySignal("PSP");
  OpMode = 'B';
  LinkState = 'S';
  WordOut = true;
  DrawStatusLine();
}

void AskRttyBaud() {
  InputLine.clear();
  const uint8_t col = WhereCol(), row = WhereRow();
  CurrentAttr = static_cast<uint8_t>(InputAttr);
  // Uses save page 2, and must come before the frame is drawn over the same area.
  SaveArea(2, 10, 10, 70, 14);
  DrawFrame(10, 10, 70, 14);
  OutputWindow(2, 13, 79, 13);
  PromptNumber(30, 12, RttyBaud, "RTTY  BaudRate  ", 30, 255);
  RestoreArea(2, 10, 10, 70, 14);
  GotoColRow(col, row);
}

void ToggleListen() {
  // Refused without a message, which leaves standby and listening to toggle between.
  if (LinkState == 'K' || LinkState == 'U' || LinkState == 'C') return;
  switch (OpMode) {
    case 'P':
      if (LinkState == 'L') {
        Command(ptc::ListenOff);
        LinkState = 'S';
        FlushInput();
      } else {
        Send(ptc::ListenOn + kCr);
        FlushInput();
        LinkState = 'L';
      }
      break;
    case 'A':
      if (LinkState == 'L') {
        Command(ptc::EndListen);
        FlushInput();
        Send(kEsc);
        LinkState = 'S';
        FlushInput();
      } else {
        Command(ptc::Monitor);
        FlushInput();
        LinkState = 'L';
      }
      break;
    default:
      return;
  }
  FlushInput();
  CursorOn();
}

void ToggleUnproto() {
  if (LinkState == 'C' || LinkState == 'K' || LinkState == 'L')
    return ShowError("Switch to  STB  first !");
  // Taken before the switch, whose branches change LinkState.
  const bool sending = LinkState == 'U';
  switch (OpMode) {
    case 'B':
      if (sending) {
        Command(ptc::ClearBuffer);
        FlushInput();
        Send(std::string(1, ptc::EndOfText));
        LinkState = 'S';
        FlushInput();
        PlaySignal("PSP");
      } else {
        Send(std::string(1, ptc::ChangeOver));
        LinkState = 'U';
        StatusAskedSinceCommand = false;  // a report asked for before tells of receiving
        PlaySignal("S");
      }
      break;
    case 'P':
      if (sending) {
        Command(ptc::EndListen);
        FlushInput();
        LinkState = 'S';
        // PACTOR standby runs with WordOut off, as PactorEnd sets it, and unproto with it on;
        // AMTOR keeps it on in both states.
        WordOut = false;
      } else {
        Send(kEsc);
        Send(Unproto200 ? ptc::Unproto200 : ptc::Unproto);
        Send(kCr);
        LinkState = 'U';
        FlushInput();
        WordOut = true;
      }
      break;
    case 'A':
      if (sending) {
        Command(ptc::EndListen);
        FlushInput();
        LinkState = 'S';
        FlushInput();
      } else {
        Command(ptc::Fec);
        FlushInput();
        LinkState = 'U';
      }
      WordOut = true;
      break;
    default:
      break;
  }
}

void ShowAll() {
  if (LinkState != 'S' || OpMode != 'P') return ShowError("Only when STANDBY Pactor !");
  CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
  Send(ptc::ShowAll + kCr);
  // The loop below ends as soon as no character is ready, so the answer needs this time to begin.
  pc::Delay(100);
  while (CharReady()) ProcessReceived();
}

void PactorHelp() {
  // Only the first capture needs the controller in PACTOR standby. Once saved, the page is shown
  // in any state, even while connected ('K'), because nothing is sent for it.
  if (!PactorHelpSaved) {
    if (LinkState != 'S') return ShowError("Only when STAND BY !");
    if (OpMode != 'P') return ShowError("Switch to Pactor first !");
  }
  HelpPage(PactorHelpPage, PactorHelpSaved, false, [] {
    Send(ptc::Help + kCr);
    pc::Delay(100);
  });
}

void AmtorHelp() {
  if (!AmtorHelpSaved && (LinkState != 'S' || OpMode == 'P' || OpMode == 'B'))
    return ShowError("Switch to AMTOR STB first !");
  HelpPage(AmtorHelpPage, AmtorHelpSaved, true, [] {
    Send(kEsc);
    FlushInput();
    Send(ptc::Help + kCr);
    pc::Delay(100);
  });
}

void HardDisconnect() {
  const bool pactor_key = KeyScan == 0x5F, amtor_key = KeyScan == 0x60;
  // The key must match the mode: scan code 0x60 pressed in PACTOR does nothing, and in RTTY
  // neither key acts.
  if (!(pactor_key && OpMode == 'P') && !(amtor_key && OpMode == 'A')) return;
  PlaySignal("SPP");
  pc::Delay(100);
  PlaySignal("SPP");
  Send(kEsc);
  Send(ptc::HardDisconnect + kCr);
  FlushInput();
}

void ModeCommandsGlobals(pc::GlobalState& each) {
  each(RttyBaud);
  each(Unproto200);
  // The flags and the pages belong together: a flag put back as true without its page would make
  // HelpPage show a page that was not captured.
  each(PactorHelpSaved);
  each(AmtorHelpSaved);
  each(PactorHelpPage);
  each(AmtorHelpPage);
}

}  // namespace koba
