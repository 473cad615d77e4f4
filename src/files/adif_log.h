// KOBA.ADI beside KOBA.LOG: every connection of the disk logbook, once its line is complete, as
// one ADIF record appended to the file with one write, times in UTC, the rig's frequency and its
// band. A new file begins with the ADIF header. The file is only ever appended to, so a logger
// can import it as it grows.
#pragma once

#include <cstdint>
#include <string>

#include "files/adif.h"
#include "pc/host.h"

namespace pc {
class GlobalState;
}

namespace koba {

// When the logbook line is begun: the start in UTC, the partner, the mode and the frequency.
void AdifConnectionStart();
// When the line is completed: the record with its end and the remark (LogInfo), appended.
void AdifConnectionEnd();

// The record of a connection: call, mode letter ('P', 'A', 'B'), start and end (UTC), the
// frequency (0: not known) and the remark.
AdifQso AdifConnection(const std::string& call, char mode, const pc::DateTime& start_utc,
                       const pc::DateTime& end_utc, uint64_t hz, const std::string& remark);

// Every global of this part, for keeping its state and putting it back.
void AdifLogGlobals(pc::GlobalState& each);

}  // namespace koba
