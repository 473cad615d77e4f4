// The rig's frequency in the top edge of the frame, left of the own call: the last frequency
// the rig gave, or a notice while it does not answer. Without a rig nothing is drawn.
#pragma once

#include <cstdint>
#include <string>

namespace pc {
class GlobalState;
}

namespace koba {

// What the top edge shows of the rig now (its blanks included); empty while nothing is shown.
// Emptied when the layout is drawn anew, so that the next pass draws it again.
extern std::string FrequencyShown;

// A frequency as a rig's display shows it: MHz, then kHz and Hz in groups of three
// ("14.070.000"); from 10 GHz on to the kHz ("10368.100").
std::string FrequencyText(uint64_t hz);
// The frequency as ADIF and the journal write it: MHz with six decimals ("14.070000").
std::string FrequencyMhzText(uint64_t hz);

// Called on every pass of the main loop: draws the field when what it should show has changed.
void ShowFrequency();

// Every global of this part, for keeping its state and putting it back.
void FrequencyGlobals(pc::GlobalState& each);

}  // namespace koba
