// The main screen on the test host for the receive file's and the scrollback buffer's tests:
// the layout drawn, a buffer of a chosen size, and every message the message line showed.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "files/receive_file.h"
#include "files/scrollback.h"
#include "pc/dos.h"
#include "program/screen_fixture.h"
#include "screen/text_windows.h"

namespace filestest {

class FilesTest : public screentest::ScreenTest {
 protected:
  std::set<std::string> messages;  // the framed texts seen on any row, at the waits

  // Runs body on the main screen with a scrollback buffer of `size` bytes.
  void RunOnLayout(const std::function<void()>& body, uint16_t size = 32768) {
    host.StopWhen([this] {
      for (int row = 1; row <= host.Rows(); ++row) {
        std::string text = host.RowText(row);
        size_t open = text.find("****  "), close = text.rfind("  ****");
        if (open != std::string::npos && close != std::string::npos && close > open)
          messages.insert(text.substr(open + 6, close - open - 6));
      }
      return false;
    });
    Run([&] {
      koba::Settings.SignalKind = 'n';
      koba::Settings.ScrollbackSize = size;
      koba::DrawLayout();
      koba::ScrollbackAlloc();
      body();
    });
  }

  static void Store(const std::string& bytes) {
    for (char c : bytes) koba::ScrollbackStore(static_cast<uint8_t>(c));
  }

  // The stored bytes from the oldest to the newest.
  static std::string Stored() {
    const auto& s = koba::Scrollback;
    const uint8_t* bytes = pc::dos::MemPtr(s.Segment);
    std::string out;
    uint16_t p = s.Head;
    for (uint32_t i = 0; i < s.Count; ++i) {
      out += static_cast<char>(bytes[p]);
      p = p == koba::Settings.ScrollbackSize ? 1 : static_cast<uint16_t>(p + 1);
    }
    return out;
  }

  // A text-area row, columns 2 to 79.
  std::string AreaRow(int row) const { return host.Text(2, row, 78); }
  static std::string Padded(const std::string& text) {
    return text.substr(0, 78) + std::string(78 - std::min<size_t>(text.size(), 78), ' ');
  }
};

}  // namespace filestest
