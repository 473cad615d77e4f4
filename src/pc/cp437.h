// Code page 437, the PC's character set, and Unicode: one table for all that shows or writes
// the PC's characters outside the PC (the terminal, the session journal).
#pragma once

#include <cstdint>
#include <optional>

namespace pc {

// The character a PC shows for a CP437 byte: box drawing, blocks, arrows, the glyphs of the
// control codes 01h-1Fh and 7Fh. 00h and FFh show as blanks.
char32_t Cp437Glyph(uint8_t byte);

// The CP437 byte for a typed Unicode character: printable ASCII as itself, the upper half
// (80h-FFh, FFh being the no-break space) by its glyph, with a few look-alikes (Greek mu, beta,
// Omega, Sigma, phi) accepted too. Control characters and the glyphs of the control codes give
// nothing: a typed character never becomes a control code.
std::optional<uint8_t> UnicodeToCp437(char32_t ch);

// Appends the UTF-8 encoding of ch.
void AppendUtf8(char32_t ch, char* out, int& length);

}  // namespace pc
