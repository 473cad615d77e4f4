// The receive and transmit windows of the main screen: layout, routing by attribute, word
// wrap, tabs, control keys, send progress, word-out mode, change of direction, call line.
#pragma once

#include <cstdint>
#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

extern uint8_t SeparatorRow;
extern uint8_t RxCol, RxRow;
extern uint8_t TxCol, TxRow;
extern uint8_t WrapColumn;
extern uint8_t StreamAttr;
extern bool WordOut;
// True while the main loop echoes the operator's typing: only then does the word wrap queue
// CR and LF to be sent as if typed.
extern bool EchoingTyping;
struct WordBufferType {
  char chars[80];
  uint8_t count = 0;
};
extern WordBufferType WordBuffer;
extern bool FileSending;
extern int32_t SendSize;
extern int32_t SendCount;
extern uint8_t SendPercentage;

void DrawLayout();
void PutWindowChar(uint8_t ch);
void PutTransmitText(const std::string& text);
void PutTransmitChar(uint8_t ch);
void TabInWindow();
void ShowCtrlKey();
void ClearReceiveWindow();
void ClearTransmitWindow();
void MarginFullWidth();
void MarginLineLength();
void ShowOwnCall();
void ShowSelCall();
void ShowSendProgress();
void WordOutKey(uint8_t ch);
void FlushWord();
// Sends what the word buffer holds as it is, without a word end, and empties it.
void SendUnfinishedWord();
void ChangeDirection();
void SendCallsLine();

// Every global of this part, for keeping its state and putting it back.
void TextWindowsGlobals(pc::GlobalState& each);

}  // namespace koba
