// The colour screen: the nine colour attributes of KOBA.INI, each set by a background and a
// foreground number, every item drawn in its own colours.
#pragma once

#include <cstdint>
#include <string>

namespace koba {

void ColourScreen();  // runs until Q
void ShowColourItems();
// Asks for a number from lowest to highest at (col, row); an empty line keeps the field.
void PromptColourNumber(uint8_t col, uint8_t row, uint8_t& field, const std::string& label,
                        uint8_t lowest, uint8_t highest);

}  // namespace koba
