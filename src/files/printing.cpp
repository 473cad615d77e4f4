// Printing a file on LPT1: byte for byte, until the end of the file, a printer or read error,
// or Esc. Each print run is one job for the printer, handed over when the run ends.
#include "files/printing.h"

#include <string>

#include "files/file_picker.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/printer.h"
#include "pc/state.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

bool PrinterError = false;
bool ReadError = false;

namespace {

constexpr uint8_t kEscKey = 27;

// Every key that waits is read; the last one's character is the result (0 when none waited).
uint8_t LastWaitingKey() {
  uint8_t last = 0;
  while (pc::KeyPressed()) {
    last = pc::ReadKey();
    if (last == 0) pc::ReadKey();  // the scan code of an extended key
  }
  return last;
}

// The printer's failure, with the host's reason in the room the message line leaves.
std::string PrintErrorText() {
  constexpr size_t kRoom = 66;  // the message line's text between its stars
  std::string text = "Print ERROR ! Test the printer!";
  const std::string why = pc::PrinterFault();
  if (!why.empty()) text += " " + why.substr(0, kRoom - text.size() - 1);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

}  // namespace

void PrinterPut(uint8_t byte) {
  if (PrinterError) return;
  if (!pc::PrinterWrite(byte)) PrinterError = true;
}

void PrintFile() {
  PickFile(" File Print ");
  if (InputLine.empty()) return;
  const std::string name = InputLine;
  pc::dos::Handle file;
  if (pc::dos::Open(name, pc::dos::Mode::kRead, file) != 0) {
    CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
    if (!RefuseNotAFile(name)) ShowError("Error: File: " + name + " NOT FOUND !!");
    return;
  }
  PrinterError = false;
  ReadError = false;
  // A printer that cannot take a job at all (no lp) fails as its first write would, and is
  // told alone: nothing is said of a printing that does not begin.
  const bool job = pc::PrinterOpen();
  if (!job) PrinterError = true;
  if (job) ShowError("Printing file " + name + " !  To stop use ESC !!", 'n');

  uint32_t size = 0;
  if (pc::dos::FileSize(file, size) != 0) ReadError = true;
  uint32_t position = 0;
  uint8_t last_key = 0;
  bool ending = false;  // an orderly ending was asked for: the job is handed over at once
  while (position < size && !PrinterError && !ReadError && last_key != kEscKey && !ending) {
    uint8_t byte = 0;
    uint32_t got = 0;
    if (pc::dos::Read(file, &byte, 1, got) != 0 || got != 1)
      ReadError = true;  // also a file cut short while it was printed
    else
      ++position;
    if (!ReadError) PrinterPut(byte);
    if (uint8_t key = LastWaitingKey()) last_key = key;
    ending = pc::EndRequested();
  }

  // The printer ends on a fresh line (nothing after a printer error), and the job is handed
  // over before anything is told: a queue that refuses it at its end, or a printer that fails
  // only with the last line end, is told as the failure it is, never after a "ready".
  PrinterPut('\r');
  PrinterPut('\n');
  PrinterPut('\r');
  // What was printed goes to the printer, after Esc too, as it would have on the paper.
  if (job && !pc::PrinterClose()) PrinterError = true;

  if (!ending) {
    if (PrinterError) ShowError(PrintErrorText());
    if (ReadError) ShowError("ERROR while reading the file: " + name + " !");
    if (position >= size && !ReadError && !PrinterError)
      ShowError("Printing of file: " + name + " is ready !", 'n');
    if (last_key == kEscKey) ShowError("Printing stopped with  ESC !!");
  }
  DrawStatusLine();
  pc::dos::Close(file);
}

void PrintingGlobals(pc::GlobalState& each) {
  each(PrinterError);
  each(ReadError);
}

}  // namespace koba
