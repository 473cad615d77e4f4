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

  // The buffer's block at positions 1 to its size, as the bytes lie in it.
  static std::string Block() {
    const uint8_t* bytes = pc::dos::MemPtr(koba::Scrollback.Segment);
    return std::string(reinterpret_cast<const char*>(bytes) + 1, koba::Settings.ScrollbackSize);
  }

  // What a buffer of `size` bytes holds after `received`, the oldest byte first, kept in a plain
  // string: codes below 4 left out; a backspace or delete takes back the newest byte (with the
  // character before it when that is a soft break); a NUL after every 78 characters of a line;
  // once full, each byte pushes out the oldest.
  static std::string Kept(const std::string& received, size_t size) {
    std::string kept;
    int column = 0;
    auto keep = [&](char b) {
      kept += b;
      if (kept.size() > size) kept.erase(0, 1);
    };
    for (char c : received) {
      const auto b = static_cast<uint8_t>(c);
      if (b < 4) continue;
      if (kept.empty()) column = 0;
      if ((b == 8 || b == 127) && !kept.empty()) {
        const bool soft = kept.back() == '\0';
        kept.pop_back();
        if (soft && !kept.empty()) {
          kept.pop_back();
          column = 77;
        } else if (column > 0) {
          --column;
        }
        continue;
      }
      keep(c);
      column = b == '\r' || b == '\n' ? 0 : column + 1;
      if (column == 78) {
        column = 0;
        keep('\0');
      }
    }
    return kept;
  }

  // A text-area row, columns 2 to 79.
  std::string AreaRow(int row) const { return host.Text(2, row, 78); }
  static std::string Padded(const std::string& text) {
    return text.substr(0, 78) + std::string(78 - std::min<size_t>(text.size(), 78), ' ');
  }
};

}  // namespace filestest
