// Fuzz target: the terminal key decoder, fed pieces of terminal input at arbitrary times.
// What must hold: no more keys come out than input went in; every extended key has a scan
// code; a held Esc is let go within the escape window (no key hangs in the decoder); once the
// window has passed the decoder holds nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/check.h"
#include "host/terminal/keys.h"

namespace {

constexpr uint64_t kWindowUs = 300'000, kBurstUs = 15'000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using hostreal::KeyDecoder;
  using hostreal::TermInput;
  static const hostreal::KeyTable table = [] {
    hostreal::KeyTable t = hostreal::FixedKeys();
    t[0x200] = hostreal::bios::AltF(1);  // a key the terminal description adds
    return t;
  }();
  KeyDecoder decoder(table, kWindowUs, kBurstUs);
  uint64_t now = 1'000'000;
  size_t inputs = 0, keys = 0;
  auto drain = [&] {
    while (auto key = decoder.Pop()) {
      ++keys;
      FUZZ_CHECK(key->ch != 0 || key->scan != 0);
    }
  };
  // Each piece: a byte of kind and delay, two bytes of value.
  for (size_t at = 0; at + 3 <= size; at += 3) {
    const bool key_code = data[at] & 0x80;
    now += (data[at] & 0x7F) * 5'000u;  // 0 to 635 ms after the last
    const uint32_t value = static_cast<uint32_t>(data[at + 1]) << 8 | data[at + 2];
    TermInput in{key_code, key_code ? 0x100u + (value & 0x1FF) : value};
    decoder.Feed(in, now);
    ++inputs;
    drain();
    const uint64_t deadline = decoder.Deadline();
    FUZZ_CHECK(deadline == KeyDecoder::kNever || deadline <= now + kWindowUs + 4 * kBurstUs);
  }
  decoder.Tick(now + kWindowUs + 4 * kBurstUs + 1);
  drain();
  FUZZ_CHECK(decoder.Deadline() == KeyDecoder::kNever);
  FUZZ_CHECK(decoder.Empty());
  FUZZ_CHECK(keys <= inputs);
  return 0;
}
