// The receive file: received text written byte by byte to a file the operator names.
#include "files/receive_file.h"

#include "config/settings.h"
#include "files/file_picker.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/state.h"
#include "screen/bell_morse.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

bool ReceiveFileIsOpen = false;

namespace {

constexpr uint8_t kBackspace = 8, kCtrlZ = 26;
// DOS error codes of an open: no such file, no such directory.
constexpr int kFileNotFound = 2, kPathNotFound = 3;

// The prompt window: rows 10 to 14 across the screen, kept in save page 2.
constexpr uint8_t kPage = 2, kTop = 10, kBottom = 14;

pc::dos::Handle File = -1;
// Every byte goes to the file as it is written, so nothing waits in the program when it ends
// or breaks off. The write position is kept here; a backspace moves it back, but never before
// the place where this opening began to write, so the old contents of an appended file stay.
uint32_t WritePosition = 0;
uint32_t StartPosition = 0;

void RestorePrompt(uint8_t col, uint8_t row) {
  RestoreArea(kPage, 1, kTop, 80, kBottom);
  GotoColRow(col, row);
}

// One key for the append question; an extended key counts as any other key.
uint8_t ReadAnswerKey() {
  uint8_t key = pc::ReadKey();
  if (key == 0) pc::ReadKey();
  return key;
}

// Opens the named file as the operator chooses: created anew, or appended to when it exists
// and the answer is Y. Returns a DOS error code.
int OpenNamed(const std::string& name, uint8_t col, uint8_t row) {
  // Only a name that is not there is made at once: a file that exists but cannot be read is
  // asked about too, so that it is never emptied unasked.
  pc::dos::Handle probe;
  const int probe_err = pc::dos::Open(name, pc::dos::Mode::kRead, probe);
  if (probe_err == kFileNotFound || probe_err == kPathNotFound) return pc::dos::Create(name, File);
  if (probe_err == 0) pc::dos::Close(probe);
  CursorOff();
  GotoColRow(12, 13);
  WriteText("**** File exist already. Append to file ? (y/n)");
  uint8_t key = ReadAnswerKey();
  CursorOn();
  GotoColRow(col, row);
  if (key != 'y' && key != 'Y') return pc::dos::Create(name, File);
  int err = pc::dos::Append(name, File);
  if (err) return err;
  err = pc::dos::FileSize(File, WritePosition);
  if (err) pc::dos::Close(File);
  return err;
}

// The file ends at the write position: bytes that received backspaces took back (the write
// position moved back over them) are not left behind it.
int EndAtWritePosition() { return pc::dos::Truncate(File, WritePosition); }

}  // namespace

void OpenReceiveFile() {
  const uint8_t col = WhereCol(), row = WhereRow();
  CurrentAttr = static_cast<uint8_t>(InputAttr);
  SaveArea(kPage, 1, kTop, 80, kBottom);
  DrawFrame(1, kTop, 80, kBottom);
  GotoColRow(2, 11);
  WriteText("            Name of receive file (Return = None):");
  GotoColRow(2, 13);
  WriteText("            >");
  // The name is the operator's own, a path or a name in any case: it is taken as typed.
  InputLine = ReadLine(true);
  if (InputLine.empty()) {
    CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
    RestorePrompt(col, row);
    CurrentAttr = StreamAttr;
    return;
  }

  // A FIFO or device is refused before the append question: it is no file to append to.
  if (!NotAFileKind(InputLine).empty()) {
    CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
    RestorePrompt(col, row);
    RefuseNotAFile(InputLine);
    CurrentAttr = StreamAttr;
    return;
  }
  WritePosition = 0;
  int err = OpenNamed(InputLine, col, row);
  if (err) {
    CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
    RestorePrompt(col, row);
    ShowError("Error: Receive file cannot be opened !");
  } else {
    StartPosition = WritePosition;
    ReceiveFileIsOpen = true;
    RestorePrompt(col, row);
    ShowError("Receive file opened!  END with ALT-F !!", 'n');
    DrawStatusLine();
    GotoColRow(col, row);
  }
  CurrentAttr = StreamAttr;
}

void WriteReceiveFile(uint8_t b) {
  if (!ReceiveFileIsOpen || b == kCtrlZ) return;
  bool ok;
  if (b == kBackspace) {
    if (WritePosition == StartPosition) return;
    ok = pc::dos::Seek(File, WritePosition - 1) == 0;
    if (ok) --WritePosition;
  } else {
    uint32_t written = 0;
    ok = pc::dos::Write(File, &b, 1, written) == 0 && written == 1;
    if (ok) ++WritePosition;
  }
  if (ok) return;

  const uint8_t col = WhereCol(), row = WhereRow();
  CursorOff();
  PlaySignal("P");
  ShowError("ERROR: Writing in the receive file!!");
  GotoColRow(col, row);
  PauseOrKey(Settings.DisplayTime);
  CloseReceiveFile();
  CursorOn();
}

void CloseReceiveFile() {
  if (!ReceiveFileIsOpen) return;
  // An ending asked for by the host (SIGTERM, SIGHUP) has no operator to read the message and
  // only a short grace: the file is closed at once.
  if (pc::EndRequested()) return ReleaseReceiveFile();
  const int cut = EndAtWritePosition();
  const int closed = pc::dos::Close(File);
  File = -1;
  if (cut != 0 || closed != 0) {
    PlaySignal("P");
    ShowError("Error: Closing the receive file");
  } else {
    ShowError("Receive file is closed!!", 'n');
  }
  ReceiveFileIsOpen = false;
  PauseOrKey(Settings.DisplayTime);
  DrawStatusLine();
  CurrentAttr = StreamAttr;
}

void ReleaseReceiveFile() {
  if (!ReceiveFileIsOpen) return;
  EndAtWritePosition();
  pc::dos::Close(File);
  File = -1;
  ReceiveFileIsOpen = false;
}

void ReceiveFileGlobals(pc::GlobalState& each) {
  each(ReceiveFileIsOpen);
  each(File);
  each(WritePosition);
  each(StartPosition);
}

}  // namespace koba
