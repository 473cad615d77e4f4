// Printing a file on LPT1: byte for byte, until the end of the file, a printer or read error,
// or Esc. Each print run is one job for the printer, handed over when the run ends.
#include "files/printing.h"

#include <string>

#include "files/file_picker.h"
#include "pc/dos.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/printer.h"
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
  ShowError("Printing file " + name + " !  To stop use ESC !!", 'n');
  PrinterError = false;
  ReadError = false;
  // A printer that cannot take a job at all fails as its first write would.
  const bool job = pc::PrinterOpen();
  if (!job) PrinterError = true;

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

  if (!ending) {
    if (PrinterError) ShowError("Print ERROR ! Test the printer!");
    if (ReadError) ShowError("ERROR while reading the file: " + name + " !");
    if (position >= size && !ReadError)
      ShowError("Printing of file: " + name + " is ready !", 'n');
    if (last_key == kEscKey) ShowError("Printing stopped with  ESC !!");
  }
  const bool error_shown = PrinterError;
  PrinterPut('\r');
  PrinterPut('\n');
  PrinterPut('\r');
  // What was printed goes to the printer, after Esc too, as it would have on the paper. A
  // printer that fails only now (with the last line end, or a queue that refuses the job at
  // its end) is reported too, so that no lost print passes for a ready one.
  const bool handed_over = job && pc::PrinterClose();
  if (job && (PrinterError || !handed_over) && !error_shown && !ending)
    ShowError("Print ERROR ! Test the printer!");
  DrawStatusLine();
  pc::dos::Close(file);
}

}  // namespace koba
