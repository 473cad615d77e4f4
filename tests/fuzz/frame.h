// What the whole-program fuzz targets see of the split screen: its frame as the start-up draws
// it, with the separator row between the receive and the transmit window.
#pragma once

#include <cstdint>

#include "host/test/test_host.h"

namespace fuzztest {

// The double-line border round rows 1 to 24, its corners, and the separator's T-pieces, on a
// screen of 25 rows.
inline bool FrameInPlace(const testhost::TestHost& host, int separator) {
  if (host.Rows() != 25) return false;
  auto at = [&host](int col, int row) { return host.Char(col, row); };
  if (at(1, 1) != 0xC9 || at(80, 1) != 0xBB) return false;
  if (at(1, separator) != 0xCC || at(80, separator) != 0xB9) return false;
  if (at(1, 24) != 0xC8 || at(80, 24) != 0xBC) return false;
  for (int r = 2; r < 24; ++r)
    if (r != separator && (at(1, r) != 0xBA || at(80, r) != 0xBA)) return false;
  return true;
}

}  // namespace fuzztest
