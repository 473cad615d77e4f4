// The receive and transmit windows of the main screen.
#include "screen/text_windows.h"

#include "config/settings.h"
#include "core/main_loop.h"
#include "link/command_channel.h"
#include "link/controller.h"
#include "link/receive_stream.h"
#include "pc/state.h"
#include "screen/bell_morse.h"
#include "screen/frequency.h"
#include "screen/line_input.h"
#include "screen/status_line.h"
#include "screen/video.h"
#include "screen/windows.h"

namespace koba {

// Splits the main screen into a receive window above SeparatorRow and a transmit window below it,
// with a kept cursor position for each so that output can alternate between them. PutWindowChar
// chooses the window by CurrentAttr, so callers set the attribute first; it then writes at the
// kept position and stores where the cursor ended. DrawLayout derives the rows from LastRow and
// the settings and resets both positions. Showing text and sending it are separate steps: in
// word-out mode, characters gather in WordBuffer and leave through SendChar a word at a time.
uint8_t SeparatorRow = 18;
uint8_t RxCol = 2, RxRow = 17;
uint8_t TxCol = 2, TxRow = 19;
uint8_t WrapColumn = 67;
uint8_t StreamAttr = 0x07;
bool WordOut = false;
bool EchoingTyping = false;
WordBufferType WordBuffer;
bool FileSending = false;
int32_t SendSize = 0;
int32_t SendCount = 0;
uint8_t SendPercentage = 0;

namespace {

constexpr uint8_t kTab = 9, kLineFeed = 10, kReturn = 13, kBackspace = 8;
constexpr uint8_t kArrowUp = 0x18, kArrowDown = 0x19, kHorizontal = 0xCD;
constexpr size_t kWordBufferSize = sizeof(WordBuffer.chars);

// The settings hold 16-bit attributes and the console 8 bits, hence the masks. Delayed text has
// its own colour but belongs to the receive window too.
bool IsReceiveAttr() { return CurrentAttr == (ReceiveAttr & 0xFF) || CurrentAttr == (DelayedAttr & 0xFF); }
bool IsTransmitAttr() { return CurrentAttr == (TransmitAttr & 0xFF); }

bool IsWordEnd(char ch) { return ch == ' ' || ch == kReturn || ch == kTab; }

void ReceiveWindow() { OutputWindow(2, 2, 79, static_cast<uint8_t>(SeparatorRow - 1)); }
void TransmitWindow() {
  OutputWindow(2, static_cast<uint8_t>(SeparatorRow + 1), 79, static_cast<uint8_t>(LastRow - 2));
}
void WholeScreen() { OutputWindow(1, 1, 80, LastRow); }

std::string Char(uint8_t ch) { return std::string(1, static_cast<char>(ch)); }

}  // namespace

void SendUnfinishedWord() {
  for (uint8_t i = 0; i < WordBuffer.count; ++i) SendChar(static_cast<uint8_t>(WordBuffer.chars[i]));
  WordBuffer.count = 0;
}

void DrawLayout() {
  // Leaves exactly TxWindowRows rows between the separator and the frame's bottom: with 25 rows
  // and 5 for transmit, the separator is row 18, receive has rows 2-17 and transmit 19-23.
  SeparatorRow = static_cast<uint8_t>(LastRow - 2 - Settings.TxWindowRows);
  CurrentAttr = static_cast<uint8_t>(BorderAttr);
  DrawFrame(1, 1, 80, static_cast<uint8_t>(LastRow - 1));
  CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
  WriteAt(35, 1, static_cast<uint8_t>(ReceiveAttr), " Receive ");

  // DrawFrame leaves the output window inside the frame; the separator starts on the border
  // itself, in column 1.
  WholeScreen();
  GotoColRow(1, SeparatorRow);
  CurrentAttr = static_cast<uint8_t>(BorderAttr);
  WriteText(Char(0xCC) + std::string(78, static_cast<char>(kHorizontal)) + Char(0xB9));
  WriteAt(30, SeparatorRow, static_cast<uint8_t>(TransmitAttr), " Commands & Transmit ");

  RxCol = 2;
  // Received text starts on the bottom row and scrolls up, whereas ClearReceiveWindow restarts it
  // at the top.
  RxRow = static_cast<uint8_t>(SeparatorRow - 1);
  TxCol = 2;
  TxRow = static_cast<uint8_t>(SeparatorRow + 1);
  GotoColRow(TxCol, TxRow);

  CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
  ReceiveWindow();
  ClearWindow();
  CurrentAttr = static_cast<uint8_t>(TransmitAttr);
  TransmitWindow();
  ClearWindow();
  FrequencyShown.clear();  // the new frame has none
}

// An attribute of neither window shows nothing. Positions are screen coordinates, and the cursor
// ends at the transmit position whichever window was written.
void PutWindowChar(uint8_t ch) {
  if (IsReceiveAttr()) {
    ReceiveWindow();
    GotoColRow(RxCol, RxRow);
    WriteText(Char(ch));
    RxCol = WhereCol();
    RxRow = WhereRow();
    // Each character shown as received advances the send count by one.
    ShowSendProgress();
  }
  if (IsTransmitAttr()) {
    CursorOn();
    TransmitWindow();
    GotoColRow(TxCol, TxRow);
    PutTransmitChar(ch);
    TxCol = WhereCol();
    TxRow = WhereRow();
  }
  WholeScreen();
  GotoColRow(TxCol, TxRow);
}

void PutTransmitText(const std::string& text) {
  CurrentAttr = static_cast<uint8_t>(TransmitAttr);
  for (char ch : text) PutWindowChar(static_cast<uint8_t>(ch));
}

// Wraps only at a space, so a word that crosses WrapColumn is not split there: with 67, a space
// due in column 67 or later becomes a line break.
void PutTransmitChar(uint8_t ch) {
  if (ch == ' ' && TxCol >= WrapColumn && EchoingTyping) {
    PlaySignal("P");
    CurrentAttr = static_cast<uint8_t>(TransmitAttr);
    // Taken last in, first out: the main loop handles the LF, then the CR.
    PushPendingKey(kReturn);
    PushPendingKey(kLineFeed);
    WriteText(Char(kReturn));
  } else if (ch == ' ' && TxCol >= WrapColumn) {
    // The controller's own text (its answers and pages) goes on at the next row; nothing of
    // it is sent back.
    WriteText(Char(kReturn) + Char(kLineFeed));
  } else {
    WriteText(Char(ch));
  }
}

// Writes at least one space, then goes on to a column divisible by 8: from column 2 to 8, from 8
// to 16.
void TabInWindow() {
  if (IsReceiveAttr()) {
    do {
      PutWindowChar(' ');
    } while (RxCol % 8 != 0);
  }
  if (IsTransmitAttr()) {
    do {
      PutWindowChar(' ');
      // A further space here would become a line break, and the tab would run on into the next
      // row.
      if (TxCol >= WrapColumn) break;
    } while (TxCol % 8 != 0);
  }
}

// Adding 64 turns a control code into its letter: 3 gives <CTRL/C>.
void ShowCtrlKey() { PutTransmitText("<CTRL/" + Char(static_cast<uint8_t>(KeyChar + 64)) + ">"); }

void ClearReceiveWindow() {
  ReceiveWindow();
  CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
  ClearWindow();
  RxCol = 2;
  RxRow = 2;
  GotoColRow(2, 2);
}

// Clears more than the screen: the controller is also told to clear its buffer.
void ClearTransmitWindow() {
  TransmitWindow();
  CurrentAttr = static_cast<uint8_t>(TransmitAttr);
  ClearWindow();
  TxCol = 2;
  TxRow = static_cast<uint8_t>(SeparatorRow + 1);
  GotoColRow(TxCol, TxRow);
  SendText(std::string(1, ptc::ESC) + ptc::ClearBuffer + ptc::CR);
  FlushInput();
}

void MarginFullWidth() {
  uint8_t attr = static_cast<uint8_t>(BorderAttr);
  if (!KeyBarShown) {
    WriteAt(78, SeparatorRow, attr, Char(kArrowDown));
    WriteAt(Settings.LineLength, SeparatorRow, attr, Char(kHorizontal));
  }
  WriteAt(78, static_cast<uint8_t>(LastRow - 1), attr, Char(kArrowUp));
  WriteAt(Settings.LineLength, static_cast<uint8_t>(LastRow - 1), attr, Char(kHorizontal));
  WrapColumn = 78;
}

void MarginLineLength() {
  uint8_t attr = static_cast<uint8_t>(BorderAttr);
  if (!KeyBarShown) {
    WriteAt(78, SeparatorRow, attr, Char(kHorizontal));
    WriteAt(Settings.LineLength, SeparatorRow, attr, Char(kArrowDown));
  }
  // Column 78 first, as on the separator row, so that a line length of 78 keeps its arrow.
  WriteAt(78, static_cast<uint8_t>(LastRow - 1), attr, Char(kHorizontal));
  WriteAt(Settings.LineLength, static_cast<uint8_t>(LastRow - 1), attr, Char(kArrowUp));
  WrapColumn = Settings.LineLength;
}

void ShowOwnCall() {
  WriteAt(60, 1, static_cast<uint8_t>(BorderAttr), "  " + Settings.MyCall + " ");
  // WriteAt leaves the cursor after its text, so it is put back where typing goes on.
  GotoColRow(TxCol, TxRow);
}

void ShowSelCall() {
  WriteAt(60, 1, static_cast<uint8_t>(BorderAttr), "  " + Settings.MySelCall + "  ");
  GotoColRow(TxCol, TxRow);
}

void ShowSendProgress() {
  if (DumbTerminal) return;
  // After FileSending ends, counting continues until ten short of the size: for 1000 it stops at
  // 990, or 99 %.
  if (!FileSending && SendCount >= SendSize - 10) return;
  ++SendCount;
  // 32-bit arithmetic as the counters are held; the product wraps like the original.
  int32_t product = static_cast<int32_t>(static_cast<uint32_t>(SendCount) * 100u);
  int32_t percentage = SendSize != 0 ? product / SendSize : 0;
  SendPercentage = static_cast<uint8_t>(percentage & 0xFF);
  CursorOff();
  WriteAt(1, LastRow, static_cast<uint8_t>(ErrorAttr), "  " + NumText(SendPercentage) + " %   ");
}

// Backspace can only take back characters still held; once a word has gone out, it does nothing.
void WordOutKey(uint8_t ch) {
  if (ch == kBackspace) {
    if (WordBuffer.count > 0) --WordBuffer.count;
    return;
  }
  // A word longer than the buffer goes out as far as it was typed; nothing is lost.
  if (WordBuffer.count >= kWordBufferSize) SendUnfinishedWord();
  WordBuffer.chars[WordBuffer.count++] = static_cast<char>(ch);
  if (IsWordEnd(static_cast<char>(ch))) FlushWord();
}

// Sends up to and including the first word end and drops whatever follows it. WordOutKey calls
// this at each word end, so there the word end is the last character held.
void FlushWord() {
  for (uint8_t i = 0; i < WordBuffer.count; ++i) {
    SendChar(static_cast<uint8_t>(WordBuffer.chars[i]));
    if (IsWordEnd(WordBuffer.chars[i])) break;
  }
  WordBuffer.count = 0;
}

void ChangeDirection() {
  if (LinkState != 'K') return;
  // Read before anything is sent, so the test below sees the state as it was before the
  // change-over.
  std::string t = LinkStateText();
  // The held word must go out ahead of the change-over command.
  if (WordOut) WordOutKey(kReturn);
  SendText("\r");
  SendText(std::string(1, ptc::ChangeOver) + ptc::CR);
  if (t == "CONNECT " && OpMode == 'A') {
    WordOutKey('+');
    WordOutKey('?');
    WordOutKey(kReturn);
    PutTransmitText("+?\r\n");
    // PutTransmitText leaves the transmit attribute set, which would route following received text
    // to the wrong window.
    CurrentAttr = static_cast<uint8_t>(ReceiveAttr);
  }
}

void SendCallsLine() {
  if (LinkState == 'C' || LinkState == 'S' || LinkState == 'L') return;
  PutTransmitText("\n");
  std::string line = "\r" + PartnerCall + " de " + Settings.MyCall + " => \r";
  SendText(line);
  // The line is sent with CR alone; the line feeds are added for the screen only.
  PutTransmitText(line + "\n");
}

// A global added to this part needs its line here, or its value is not kept and put back with the
// rest.
void TextWindowsGlobals(pc::GlobalState& each) {
  each(SeparatorRow);
  each(RxCol);
  each(RxRow);
  each(TxCol);
  each(TxRow);
  each(WrapColumn);
  each(StreamAttr);
  each(WordOut);
  each(EchoingTyping);
  each(WordBuffer);
  each(FileSending);
  each(SendSize);
  each(SendCount);
  each(SendPercentage);
}

}  // namespace koba
