// A copy of a set of globals, taken at one moment, that can be put back: how the program and
// the machine return to the state they started in, or to any state kept on the way.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <vector>

namespace pc {

class GlobalState {
 public:
  // Keeps the global's present value; Restore puts it back.
  template <class T>
  void operator()(T& global) {
    restores_.push_back([&global, kept = global] { global = kept; });
  }
  template <class T, size_t N>
  void operator()(T (&globals)[N]) {
    restores_.push_back([&globals, kept = std::to_array(globals)] {
      std::copy(kept.begin(), kept.end(), globals);
    });
  }
  void Restore() const {
    for (const auto& restore : restores_) restore();
  }
  bool Empty() const { return restores_.empty(); }

 private:
  std::vector<std::function<void()>> restores_;
};

}  // namespace pc
