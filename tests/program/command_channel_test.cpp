// The command channel on the test host: the pacing of what goes to the controller, in virtual
// time; the line ends of what comes back; the flush; the controller page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "host/test/scripted_peer.h"
#include "host/test/test_host.h"
#include "link/command_channel.h"
#include "link/serial_port.h"
#include "pc/clock.h"
#include "screen/video.h"

namespace koba {
namespace {

using testhost::ScriptedPeer;
using testhost::TestHost;
using testhost::WireByte;

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.AttachPeer(1, peer);
    host.Attach();
    DefaultSettings();
    LineFeedDue = false;
    OpenPort(1, 9600, 8, 'n', 1, 'S');
  }

  // The times (ms after from_us) at which the program handed bytes to the line.
  std::vector<uint64_t> SentOffsetsMs(uint64_t from_us) const {
    std::vector<uint64_t> out;
    for (const WireByte& w : host.Wire())
      if (w.dir == WireByte::Dir::kToPeer) out.push_back((w.sent_us - from_us) / 1000);
    return out;
  }
  uint64_t NowUs() { return host.NowUs(); }

  TestHost host;
  ScriptedPeer peer;
};

TEST_F(ChannelTest, SendTextPacesEveryCharacterAndEveryLineEnd) {
  struct Case {
    const char* what;
    std::string text;
    uint16_t char_delay, line_delay;
    std::string sent;
    std::vector<uint64_t> at_ms;
    uint64_t total_ms;
  } cases[] = {
      {"a command", "PT\r", 10, 25, "PT\r", {0, 20, 40}, 75},
      {"an empty text", "", 10, 25, "", {}, 0},
      {"an LF costs one delay and is not sent", "A\nB", 10, 25, "AB", {0, 30}, 50},
      {"CR alone", "\r", 10, 25, "\r", {0}, 35},
      {"no delays", "PT\r", 0, 0, "PT\r", {0, 0, 0}, 0},
      {"other delays", "C X\r", 3, 40, "C X\r", {0, 6, 12, 18}, 61},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings.CharDelay = c.char_delay;
    Settings.LineDelay = c.line_delay;
    host.ClearWire();
    const uint64_t start = NowUs();
    SendText(c.text);
    EXPECT_EQ((NowUs() - start) / 1000, c.total_ms);
    EXPECT_EQ(host.Sent(1), c.sent);
    EXPECT_EQ(SentOffsetsMs(start), c.at_ms);
  }
}

TEST_F(ChannelTest, SendCharWaitsItsDelayAndSkipsLineFeeds) {
  struct Case {
    uint8_t c;
    std::string sent;
    uint64_t ms;
  } cases[] = {{'x', "x", 10}, {'\r', "\r", 25}, {'\n', "", 0}, {0x1E, "\x1E", 10}};
  for (const auto& c : cases) {
    host.ClearWire();
    const uint64_t start = NowUs();
    SendChar(c.c);
    EXPECT_EQ(host.Sent(1), c.sent) << int(c.c);
    EXPECT_EQ((NowUs() - start) / 1000, c.ms) << int(c.c);
  }
}

TEST_F(ChannelTest, SendTextSendsAtMost255Characters) {
  Settings.CharDelay = 0;
  Settings.LineDelay = 0;
  const std::string text(300, 'k');
  SendText(text);
  EXPECT_EQ(host.Sent(1), text.substr(0, 255));
}

// A text that the transmit queue cannot hold whole is refused with a message, so that the
// controller never gets half a command; a status request needs no room.
TEST_F(ChannelTest, SendTextThatNoLongerFitsTheTransmitQueueIsNotBegun) {
  peer.SendAt(host.NowMs(), "\x13");
  pc::Delay(5);
  while (TransmitRoom() > 3) PutByte('t');
  SendText("\x1B" "DD\r");
  EXPECT_EQ(TransmitRoom(), 3);
  SendText("\x1E");
  SendText("\x1B" "D\r");
  EXPECT_EQ(TransmitRoom(), 0);
  peer.SendAt(host.NowMs(), "\x11");
  pc::Delay(5);
  SendQueued();
  EXPECT_EQ(host.Sent(1), std::string(TransmitQueueSize - 3, 't') + "\x1B" "D\r");
}

TEST_F(ChannelTest, ReadCharGivesOneLineFeedAfterEveryCarriageReturn) {
  peer.SendAt(host.NowMs(), "A\r\nB\r");
  pc::Delay(10);
  std::vector<int> got;
  while (CharReady()) got.push_back(ReadChar());
  EXPECT_EQ(got, (std::vector<int>{'A', 13, 10, 0, 'B', 13, 10}));
  EXPECT_EQ(InputCount(), 0);
  EXPECT_FALSE(LineFeedDue);

  // The LF after a CR comes even when nothing more has arrived.
  peer.SendAt(host.NowMs(), "\r");
  pc::Delay(5);
  EXPECT_EQ(ReadChar(), 13);
  EXPECT_EQ(InputCount(), 0);
  EXPECT_TRUE(CharReady());
  EXPECT_EQ(ReadChar(), 10);
  EXPECT_FALSE(CharReady());
  EXPECT_EQ(ReadChar(), 0) << "an empty ring reads 0";
}

TEST_F(ChannelTest, FlushDiscardsEverythingUntilTheControllerFallsSilent) {
  struct Case {
    const char* what;
    uint64_t answer_at_ms;  // after the flush begins
    size_t answer_bytes;
    uint64_t min_ms, max_ms;  // how long the flush takes
  } cases[] = {
      // The pause, then one character delay of silence.
      {"silence", 0, 0, 180, 180},
      // An echo during the pause waits in the UART (interrupts are off), comes in with the
      // first read, and is thrown away one delay later.
      {"a short echo during the pause", 50, 5, 190, 190},
      // A long answer: until it ends, then one character delay more.
      {"a long answer", 0, 600, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.ClearWire();
    const uint64_t start_ms = host.NowMs();
    std::string answer;
    for (size_t i = 0; i < c.answer_bytes; ++i) answer += static_cast<char>('a' + i % 26);
    if (!answer.empty()) peer.SendAt(start_ms + c.answer_at_ms, answer);
    FlushInput();
    const uint64_t took = host.NowMs() - start_ms;
    if (c.max_ms > 0) {
      EXPECT_GE(took, c.min_ms);
      EXPECT_LE(took, c.max_ms);
    } else {
      uint64_t last_arrival_ms = 0;
      for (const WireByte& w : host.Wire())
        if (w.dir == WireByte::Dir::kToProgram) last_arrival_ms = w.arrive_us / 1000 - start_ms;
      EXPECT_GT(last_arrival_ms, 600u);
      EXPECT_GE(took, last_arrival_ms + Settings.CharDelay);
      EXPECT_LE(took, last_arrival_ms + 2 * Settings.CharDelay + 1);
    }
    pc::Delay(5);
    EXPECT_EQ(InputCount(), 0) << "nothing of the answer is left";
    EXPECT_FALSE(CharReady());
  }
}

TEST_F(ChannelTest, ControllerPageShowsPrintableTextOneColumnIn) {
  OutputWindow(2, 2, 79, 24);  // inside the caller's frame
  // The controller's answer begins with the line end of its echo.
  peer.SendAt(host.NowMs(), "\r\nAB\r\nC\x07" "D\x80\r\nEF");
  pc::Delay(30);
  ShowControllerPage();
  EXPECT_EQ(host.Text(2, 2, 3), "   ");
  EXPECT_EQ(host.Text(2, 4, 4), " AB ");
  EXPECT_EQ(host.Text(2, 5, 4), " CD ") << "bell and 80h dropped";
  EXPECT_EQ(host.Text(2, 6, 18), " EFAny key please ");
}

TEST_F(ChannelTest, ControllerPageWaitsForASlowControllerButNotForASilentOne) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint64_t, std::string>> answer;  // ms after the page begins, bytes
    std::string row3, row4;
    uint64_t min_ms, max_ms;  // how long the page takes
  } cases[] = {
      {"silent", {}, "Any key please", "", 2000, 2010},
      {"slow to begin, a pause between lines",
       {{1500, "PTC help\r"}, {1900, "SECOND LINE\r"}}, "PTC help", " SECOND LINE", 2500, 2600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OutputWindow(2, 2, 79, 24);
    ClearWindow();
    const uint64_t start_ms = host.NowMs();
    for (const auto& [ms, bytes] : c.answer) peer.SendAt(start_ms + ms, bytes);
    ShowControllerPage();
    const uint64_t took = host.NowMs() - start_ms;
    EXPECT_GE(took, c.min_ms);
    EXPECT_LE(took, c.max_ms);
    EXPECT_EQ(host.Text(2, 3, static_cast<int>(c.row3.size())), c.row3);
    EXPECT_EQ(host.Text(2, 4, static_cast<int>(c.row4.size())), c.row4);
  }
}

}  // namespace
}  // namespace koba
