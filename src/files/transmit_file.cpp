// Transmitting files and the CQ texts: the Alt-S and F8 commands, opening the file, and the
// sending loop with its handshake, its stops and its status requests.
#include "files/transmit_file.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "config/settings.h"
#include "core/main_loop.h"
#include "files/file_picker.h"
#include "files/journal.h"
#include "files/receive_file.h"
#include "link/command_channel.h"
#include "link/controller.h"
#include "link/port_watch.h"
#include "link/receive_stream.h"
#include "link/serial_port.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/state.h"
#include "screen/bell_morse.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

namespace {

constexpr uint8_t kEsc = 27, kLineFeed = 10, kCarriageReturn = 13, kCtrlZ = 26;
constexpr uint16_t kPassesPerStatusRequest = 50;  // a request once the counter exceeds it
// How long one look at a stopped flow may wait; the controller's XON ends the wait at once.
constexpr unsigned kFlowWaitMs = 20;
constexpr uint16_t kEndPauseMs = 1000;

// The open transmit file, read from the host in blocks.
struct OpenFile {
  pc::dos::Handle handle = -1;
  bool open = false;
  std::string name;
  uint8_t block[4096];
  uint32_t got = 0, next = 0;
  bool failed = false;  // the last block read failed
  bool after_cr = false;  // the last byte sent or left out was a CR
};
OpenFile TxFile;

bool Refill() {
  if (TxFile.next < TxFile.got || TxFile.failed) return true;
  TxFile.next = 0;
  TxFile.failed = pc::dos::Read(TxFile.handle, TxFile.block, sizeof TxFile.block, TxFile.got) != 0;
  if (TxFile.failed) TxFile.got = 0;
  return TxFile.failed || TxFile.got > 0;
}

// True once every byte of the file has been taken.
bool AtEnd() { return !Refill(); }

// The next byte of the file; false when its read failed.
bool TakeByte(uint8_t& b) {
  if (!Refill() || TxFile.failed) return false;
  b = TxFile.block[TxFile.next++];
  return true;
}

void CloseTransmitFile() {
  if (TxFile.open) pc::dos::Close(TxFile.handle);
  TxFile.open = false;
}

// Offers the byte to the controller until it was written to the port or Esc was pressed; the
// receive stream is processed once per attempt, which keeps the screen current and lets the
// controller's XON through. The bytes are not echoed in the transmit window: the controller
// echoes what it sends, and the window's word wrap would queue line ends that change the file.
void SendHeldByte(uint8_t b, bool& stopped) {
  bool done = false;
  do {
    if (pc::KeyPressed()) {
      ReadWindowKey();
      if (KeyChar == kEsc) {
        stopped = true;
        break;
      }
    }
    if (PortDeviceGone()) {
      stopped = true;
      break;
    }
    if (b == kLineFeed) {
      done = true;  // the controller ends its lines itself
    } else if (TransmitAllowed() && SendChar(b)) {  // not taken while the driver's queue is full
      JournalSent(b);
      done = true;
    } else {
      pc::WaitEvent(std::max<unsigned>(Settings.CharDelay, kFlowWaitMs));
    }
    ProcessReceived();
  } while (!done);
}

const char* CqFileName(char mode) {
  switch (mode) {
    case 'P': return "KOBA.CQP";
    case 'A': return "KOBA.CQA";
    case 'B': return "KOBA.CQB";
    default: return nullptr;
  }
}

}  // namespace

bool OpenTransmitFile(const std::string& name) {
  InputLine = name;
  CloseTransmitFile();
  TxFile.name = name;
  TxFile.got = TxFile.next = 0;
  TxFile.failed = false;
  TxFile.after_cr = false;
  TxFile.open = pc::dos::Open(name, pc::dos::Mode::kRead, TxFile.handle) == 0;
  if (!TxFile.open) {
    CursorOff();
    const uint8_t col = WhereCol(), row = WhereRow();
    if (!RefuseNotAFile(name)) ShowError(" Error :  File " + name + "  NOT FOUND ");
    DrawStatusLine();
    GotoColRow(col, row);
    CursorOn();
  }
  return TxFile.open;
}

void SendFileBytes() {
  const std::string& name = TxFile.name;
  ShowError("   Reading the file: " + name + " To STOP use ESC!", 'n');
  // The controller's echo may go on without a new marker: it belongs to the stream it
  // continues, not to the message's colours, in which it would be shown nowhere.
  CurrentAttr = StreamAttr;
  FileSending = true;
  bool stopped = false, read_error = false;
  MarginFullWidth();
  uint32_t size = 0;
  pc::dos::FileSize(TxFile.handle, size);
  SendSize = static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX));
  SendCount = 0;
  SendPercentage = 0;

  do {
    if (!Transmitting && !DumbTerminal) stopped = true;
    if (!stopped && !AtEnd()) {
      uint8_t b = 0;
      bool have = true;
      if (PendingKeys.count > 0) {
        b = PendingKeys.chars[--PendingKeys.count];  // the LF after an Enter is never sent
      } else if (!TakeByte(b)) {
        have = false;
        read_error = true;
      } else if (b != kCtrlZ) {
        // The controller ends its lines at a CR; a file written on this system ends them with
        // an LF alone, which goes out as the CR it stands for (the LF of a CR LF is left out).
        const bool cr = b == kCarriageReturn;
        if (b == kLineFeed && !TxFile.after_cr) b = kCarriageReturn;
        TxFile.after_cr = cr;
      }
      if (have && b != kCtrlZ) SendHeldByte(b, stopped);
    }
    if (LinkState == 'S' && !DumbTerminal) stopped = true;
    if (ProtocolStateText() == "PHASE") {
      stopped = true;
      DrawStatusLine();
    }
    if (!DumbTerminal && ++PollCounter > kPassesPerStatusRequest) {
      SendText(std::string(1, ptc::StatusRequest));
      PollCounter = 0;
    }
  } while (!AtEnd() && !read_error && !stopped);

  FileSending = false;
  if (read_error) {
    PlaySignal("P");
    ShowError(" READ ERROR in file: " + name + " !");
  } else if (AtEnd()) {
    ShowError("End of reading file: " + name + " !", 'n');
  }
  if (stopped) ShowError("Reading is STOPPED ! ( ESC or Link down)");
  CloseTransmitFile();
  MarginLineLength();
  pc::Delay(kEndPauseMs);
  DrawStatusLine();
  CurrentAttr = StreamAttr;
}

namespace {

// The stream's attribute again when a command ends, whatever its windows and messages left.
struct KeepStreamAttr {
  ~KeepStreamAttr() { CurrentAttr = StreamAttr; }
};

}  // namespace

void TransmitFile() {
  KeepStreamAttr keep;
  if (LinkState == 'C') {
    ShowError("NOT while calling a station !");
    return;
  }
  if (LinkState != 'U' && LinkState != 'K' && !DumbTerminal) {
    ShowError("Only when Connected or Unproto or Dumb   Term !");
    return;
  }
  if (DumbTerminal) {
    const bool asked = TerminalText.find("ENTER TEXT FOR") != std::string::npos;
    TerminalText.clear();
    if (!asked) {
      ShowError("Only when WRITING in mailbox");
      DrawStatusLine();
      return;
    }
  }
  if (ReceiveFileIsOpen) CloseReceiveFile();
  PickFile(" Transmit File ");
  if (InputLine.empty()) return;
  // After a failed open no ESC goes to the mailbox: it would end the message empty there.
  if (!OpenTransmitFile(InputLine)) return;
  SendFileBytes();
  if (DumbTerminal) SendText(std::string(1, static_cast<char>(kEsc)));
}

void SendCqText() {
  KeepStreamAttr keep;
  if (LinkState == 'K' || LinkState == 'C') {
    ShowError("NOT while calling or while connected !");
    return;
  }
  if (LinkState != 'U') {
    ShowError("Switch to TRANSMIT  first !");
    return;
  }
  const char* name = CqFileName(OpMode);
  if (name == nullptr) return;
  if (OpenTransmitFile(pc::dos::NameInAnyCase(name))) SendFileBytes();
}

void TransmitFileGlobals(pc::GlobalState& each) {
  each(TxFile);
}

}  // namespace koba
