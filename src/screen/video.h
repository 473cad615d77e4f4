// Video primitives: cursor operations through the video BIOS, the two access paths to the
// screen cells, the text-mode set-up, the colour sets, the writers and the screen blanking.
// Coordinates are 1-based (column, row).
#pragma once

#include <cstdint>
#include <string>

#include "config/settings.h"
#include "pc/console.h"

namespace pc {
class GlobalState;
}

namespace koba {

extern uint16_t VideoSegment;  // B000h monochrome, B800h otherwise
extern uint8_t LastRow;        // the screen's last row: 25 or 50
extern uint8_t TopRow;         // first row of the working area, normally 1
extern bool SnowHandling;      // CgaSnow 'y'
extern bool BiosOutput;        // VideoOutput 'B'
extern bool ScreenOn;          // the display is not blanked; false at start
extern uint16_t IdleMinutes;
extern uint16_t ClockMinute;   // minute of the hour read by the latest TimeText

// The attribute of all text output is the console's.
inline uint8_t& CurrentAttr = pc::con::TextAttr;

// The ten colour attributes; nine of them live in the settings record.
inline uint16_t& ReceiveAttr = Settings.ReceiveAttr;
inline uint16_t& TransmitAttr = Settings.TransmitAttr;
inline uint16_t& BorderAttr = Settings.BorderAttr;
inline uint16_t& ErrorAttr = Settings.ErrorAttr;
inline uint16_t& Status1Attr = Settings.Status1Attr;
inline uint16_t& Status2Attr = Settings.Status2Attr;
inline uint16_t& InputAttr = Settings.InputAttr;
inline uint16_t& DelayedAttr = Settings.DelayedAttr;
inline uint16_t& BlinkAttr = Settings.BlinkAttr;
extern uint16_t WindowAttr;  // pop-up and title windows; always from the colour set

// Cursor operations.
void SaveCursorShape();
void CursorOff();
void CursorOn();
uint8_t WhereCol();
uint8_t WhereRow();
void GotoColRow(uint8_t col, uint8_t row);

// The console layer's output window and plain text output, for the screen Parts.
void OutputWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void WriteText(const std::string& text);  // plain text output at the cursor in CurrentAttr
void ClearWindow();
void ClearToLineEnd();

// One cell by the access path in use (direct video memory, or the video BIOS).
void PutCell(uint8_t col, uint8_t row, uint8_t ch, uint8_t attr);
void GetCell(uint8_t col, uint8_t row, uint8_t& ch, uint8_t& attr);
bool DirectPath();  // neither snow handling nor BIOS output
// Columns first..last of one row, as GetCell and PutCell one after another would.
void GetCells(uint8_t first, uint8_t last, uint8_t row, uint8_t* ch, uint8_t* attr);
void PutCells(uint8_t first, uint8_t last, uint8_t row, const uint8_t* ch, const uint8_t* attr);

// Writers.
void WriteAt(uint8_t col, uint8_t row, uint8_t attr, const std::string& text);
void PutTextAtCursor(const std::string& text);
void BlankAt(uint8_t col, uint8_t row, uint8_t count);

// Set-up and blanking.
void DetectVideo();
void ChooseColourSet();
void SetTextMode();
std::string TimeText();
void BlankScreen();
void UnblankScreen();

// Every global of this part, for keeping its state and putting it back.
void VideoGlobals(pc::GlobalState& each);

}  // namespace koba
