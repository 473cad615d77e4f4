// A test host with the screen prepared as start-up prepares it, for the screen's tests: the
// functions under test are called directly, inside a run on the virtual host.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "config/settings.h"
#include "core/startup.h"
#include "host/test/test_host.h"
#include "link/serial_port.h"
#include "screen/video.h"

namespace screentest {

namespace keys = testhost::keys;

class ScreenTest : public ::testing::Test {
 protected:
  testhost::TestHost host;

  // The start-up's screen steps, then the built-in settings, as a start without KOBA.INI has
  // them.
  void PrepareScreen() {
    koba::StartScreen();
    koba::DefaultSettings();
  }

  // COM1 open at 9600 8N1 on a line without a peer, so that what is sent lands in the wire log.
  void OpenCom1() {
    host.AddLine(1);
    koba::SetPort(1, 0x3F8, 4);
    koba::OpenPort(1, 9600, 8, 'n', 1, 'S');
  }

  // Runs the body on the virtual host after the screen was prepared; fails the test unless
  // the body returns.
  void Run(const std::function<void()>& body) {
    testhost::RunResult r = host.Run([&] {
      PrepareScreen();
      body();
    });
    ASSERT_EQ(r.end, testhost::RunResult::End::kReturned) << r.Describe();
  }

  // The attributes of a stretch of a row, as one string of bytes.
  std::string Attrs(int col, int row, int length) const {
    std::string s;
    for (int c = col; c < col + length; ++c) s += static_cast<char>(host.Attr(c, row));
    return s;
  }
  static std::string Same(uint8_t attr, int length) {
    return std::string(static_cast<size_t>(length), static_cast<char>(attr));
  }
};

}  // namespace screentest
