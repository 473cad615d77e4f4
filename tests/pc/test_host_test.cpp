// The virtual test host itself: wire pacing and log, scripted peers, ending a run, the speaker,
// the printer sink.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "host/test/scripted_peer.h"
#include "host/test/test_host.h"
#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/console.h"
#include "pc/keyboard.h"
#include "pc/printer.h"
#include "pc/speaker.h"

namespace {

using namespace pc;
using testhost::RunResult;
using testhost::ScriptedPeer;
using testhost::TestHost;
using testhost::WireByte;

constexpr uint16_t kThr = 0x3F8, kLsr = 0x3FD;

// Polls for one received byte as a driver without interrupts would.
int PollByte(unsigned timeout_ms) {
  uint64_t end = Millis() + timeout_ms;
  while (Millis() < end) {
    if (inportb(kLsr) & 1) return inportb(kThr);
    WaitEvent(static_cast<unsigned>(end - Millis()));
  }
  return -1;
}

TEST(Wire, BytesArePacedAtTheirByteTimeAndLogged) {
  TestHost host;
  ScriptedPeer peer(1200);  // 10 bits at 1200 baud: 8334 us a byte
  host.AttachPeer(1, peer);
  host.Attach();
  Delay(7);
  outportb(kThr, 'a');
  outportb(kThr, 'b');
  ASSERT_EQ(host.Wire().size(), 2u);
  const WireByte& b = host.Wire()[1];
  EXPECT_EQ(b.dir, WireByte::Dir::kToPeer);
  EXPECT_EQ(b.sent_us, 7000u);
  EXPECT_EQ(b.arrive_us, 7000u + 2 * 8334);
  Delay(16);
  EXPECT_EQ(peer.Got(), "a") << "the second byte is still on the wire at 23 ms";
  Delay(1);
  EXPECT_EQ(peer.Got(), "ab");
  EXPECT_EQ(host.Sent(1), "ab");
  EXPECT_EQ(host.SentAtMs("b"), 7u);
}

TEST(Wire, ScriptedPeerAnswersAfterItsDelay) {
  TestHost host;
  ScriptedPeer peer;  // 9600 baud: 1042 us a byte
  peer.On("reset\r", "Pactor\r", 100).Once("x", "1");
  host.AttachPeer(1, peer);
  host.Attach();
  for (char c : std::string("reset\r")) outportb(kThr, static_cast<uint8_t>(c));
  // The CR reaches the peer at 6 byte times, the answer starts 100 ms later and its first byte
  // is in the UART one byte time after that.
  EXPECT_EQ(PollByte(1000), 'P');
  EXPECT_EQ(host.NowUs(), 6 * 1042u + 100'000 + 1042);
  std::string rest;
  for (int c; (c = PollByte(10)) >= 0;) rest += static_cast<char>(c);
  EXPECT_EQ(rest, "actor\r");
  EXPECT_EQ(host.Received(1), "Pactor\r");
  outportb(kThr, 'x');
  outportb(kThr, 'x');
  Delay(20);
  EXPECT_EQ(host.Received(1), "Pactor\r1") << "Once answers the first match only";
  EXPECT_EQ(testhost::Visible(host.Sent(1)), "reset<0D>xx");
}

TEST(Wire, WaitsWakeForArrivingBytes) {
  TestHost host;
  ScriptedPeer peer;
  peer.SendAt(250, "Z");
  host.AttachPeer(1, peer);
  host.Attach();
  WaitEvent(1000);
  EXPECT_EQ(host.NowUs(), 251'042u);
  EXPECT_EQ(inportb(kThr), 'Z');
}

// A wait that only a key ends sleeps through serial bytes, as the real host leaves them in the
// kernel: the clock goes to the deadline or the key, the peer acts and its bytes travel on the
// way, and what has arrived is there for the UART when the wait ends.
TEST(Wire, AWaitForAKeySleepsThroughArrivingBytes) {
  TestHost host;
  ScriptedPeer peer;  // 9600 baud: 1042 us a byte
  peer.SendAt(250, "ZY").On("x", "1", 100);
  host.AttachPeer(1, peer);
  host.PressAt(900, testhost::keys::Char('k'));
  host.Attach();
  outportb(kThr, 'x');
  host.WaitForKey(800'000);
  EXPECT_EQ(host.NowUs(), 800'000u) << "no wake-up at the bytes' arrivals";
  std::string got;
  while (inportb(kLsr) & 1) got += static_cast<char>(inportb(kThr));
  EXPECT_EQ(got, "1ZY") << "the answer to x at 101 ms, then ZY from 251 ms";
  host.WaitForKey(2'000'000);
  EXPECT_EQ(host.NowUs(), 900'000u) << "the key ends it";
}

TEST(Wire, ALineCanVanishMidRun) {
  TestHost host;
  host.AddLine(1);
  host.At(500, [&] { host.SetLineAlive(1, false); });
  host.StopAt(2000);
  uint64_t gone_at = 0;
  RunResult r = host.Run([&] {
    while (inportb(kLsr) != 0xFF) Delay(10);
    gone_at = Millis();
  });
  EXPECT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
  EXPECT_EQ(gone_at, 500u);
}

// A peer that keeps asking for a moment already passed, as the controller stand-in does while a
// full wire holds its output back: the waits end on time, and each asks it only so often.
class StuckPeer : public testhost::SerialPeer {
 public:
  void Receive(uint8_t, uint64_t, testhost::PeerLink&) override {}
  void Advance(uint64_t, testhost::PeerLink&) override { ++advances; }
  uint64_t NextEventUs() const override { return 0; }
  unsigned long advances = 0;
};

TEST(Wire, APeerStuckAtOneMomentHoldsNoWaitForLong) {
  TestHost host;
  StuckPeer peer;
  host.AttachPeer(1, peer);
  host.Attach();
  for (int i = 0; i < 10; ++i) Delay(10);
  EXPECT_EQ(host.NowUs(), 100'000u);
  EXPECT_GE(peer.advances, 10u);
  EXPECT_LE(peer.advances, 10 * 1002u);
}

void Forever() {
  for (;;) Delay(100);
}

TEST(Run, EndsAtStopAtWhenStopWhenHoldsOrAtTheTimeLimit) {
  {
    TestHost host;
    host.StopAt(2550);
    RunResult r = host.Run(Forever);
    EXPECT_EQ(r.end, RunResult::End::kStopped) << r.Describe();
    EXPECT_EQ(r.at_ms, 2550u);
    EXPECT_EQ(host.NowUs(), 2'550'000u);
  }
  {
    TestHost host;
    host.StopWhen([&] { return host.Char(1, 1) == 'k'; });
    host.PressAt(700, testhost::keys::Char('k'));
    RunResult r = host.Run([] {
      for (;;) con::Write(static_cast<char>(ReadKey()));
    });
    EXPECT_EQ(r.end, RunResult::End::kStopped);
    EXPECT_EQ(r.where, "StopWhen");
    EXPECT_EQ(r.at_ms, 700u);
  }
  {
    TestHost host;
    host.SetTimeLimit(60'000);
    RunResult r = host.Run([] { ReadKey(); });
    EXPECT_EQ(r.end, RunResult::End::kStopped);
    EXPECT_EQ(r.at_ms, 60'000u);
  }
  {
    TestHost host;
    host.SetTimeLimit(10);
    RunResult r = host.Run([] {
      for (;;) inportb(0x3FD);  // a polling loop that never waits
    });
    EXPECT_EQ(r.end, RunResult::End::kStopped) << "the poll guard moved the clock";
    EXPECT_EQ(r.at_ms, 10u);
  }
}

TEST(Run, ReportsExitRunErrorAndReturn) {
  TestHost host;
  RunResult r = host.Run([] {
    Delay(5);
    Halt(3);
  });
  EXPECT_EQ(r.end, RunResult::End::kExit);
  EXPECT_EQ(r.code, 3);
  EXPECT_EQ(r.at_ms, 5u);
  r = host.Run([] { RunTimeError(201, "0001:0ABC"); });
  EXPECT_EQ(r.end, RunResult::End::kRunError);
  EXPECT_EQ(r.code, 201);
  EXPECT_EQ(r.where, "0001:0ABC");
  r = host.Run([] {});
  EXPECT_EQ(r.end, RunResult::End::kReturned);
}

TEST(Speaker, TonesAreRecordedWithTheirVirtualTimes) {
  TestHost host;
  host.Attach();
  Sound(600);
  Delay(150);
  NoSound();
  Delay(100);
  Sound(18);  // too low for a tone
  Delay(50);
  Sound(1000);
  Delay(50);
  Sound(19);
  Delay(20);
  NoSound();
  EXPECT_EQ(host.Tones(), (std::vector<testhost::ToneRecord>{
                              {600, 0, 150}, {1000, 300, 50}, {19, 350, 20}}));
}

TEST(Printer, RecordsJobsAndFailsWhenTold) {
  TestHost host;
  host.Attach();
  ASSERT_TRUE(PrinterOpen());
  EXPECT_TRUE(PrinterWrite('a'));
  EXPECT_TRUE(PrinterClose());
  host.FailPrinterAfter(3);
  ASSERT_TRUE(PrinterOpen());
  EXPECT_TRUE(PrinterWrite('b'));
  EXPECT_TRUE(PrinterWrite('c'));
  EXPECT_FALSE(PrinterWrite('d'));
  PrinterClose();
  EXPECT_EQ(host.PrintJobs(), (std::vector<std::string>{"a", "bc"}));
  host.SetPrinterOffline(true);
  EXPECT_FALSE(PrinterOpen());
}

// A kept host's directory comes back as it was kept, whatever was changed since through the
// host's files (made, written, appended to, renamed, erased, in the start directory or in a
// subdirectory after a change of directory) or by the test itself; what was left alone is not
// written again.
TEST(Keep, TheDirectoryComesBackAsItWasKept) {
  TestHost host;
  host.Attach();
  host.WriteFile("KEPT.TXT", "kept");
  host.WriteFile("ALONE.TXT", "alone");
  host.WriteFile("GONE.TXT", "gone");
  host.MakeDir("SUB");
  host.WriteFile("SUB/IN.TXT", "in");
  const TestHost::Kept kept = host.Keep();
  const std::string alone = host.Path("ALONE.TXT");
  struct stat before {};
  ASSERT_EQ(::stat(alone.c_str(), &before), 0);

  for (int round = 0; round < 2; ++round) {
    pc::HostFiles& files = host.Files();
    int handle = -1;
    uint32_t written = 0;
    ASSERT_EQ(files.Open("KEPT.TXT", pc::HostFiles::Mode::kReadWrite, handle), 0);
    ASSERT_EQ(files.Seek(handle, 4), 0);
    ASSERT_EQ(files.Write(handle, "+more", 5, written), 0);
    ASSERT_EQ(files.Create("NEW.TXT", handle), 0);  // left open: the restore closes it
    ASSERT_EQ(files.Erase("GONE.TXT"), 0);
    ASSERT_EQ(files.ChangeDir("SUB"), 0);
    ASSERT_EQ(files.Rename("IN.TXT", "MOVED.TXT"), 0);
    ASSERT_EQ(files.Create("ALSO.TXT", handle), 0);
    host.MakeDir("NEWDIR");
    host.WriteFile("NEWDIR/X.TXT", "x");
    host.MakeFifo("FIFO");

    host.Restore(kept);
    EXPECT_EQ(host.ReadFile("KEPT.TXT"), "kept");
    EXPECT_EQ(host.ReadFile("GONE.TXT"), "gone");
    EXPECT_EQ(host.ReadFile("SUB/IN.TXT"), "in");
    EXPECT_EQ(host.ReadFile("NEW.TXT"), std::nullopt);
    EXPECT_EQ(host.ReadFile("SUB/MOVED.TXT"), std::nullopt);
    EXPECT_EQ(host.ReadFile("SUB/ALSO.TXT"), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(host.Path("NEWDIR")));
    EXPECT_FALSE(std::filesystem::exists(host.Path("FIFO")));
    EXPECT_EQ(host.PosixFs().OpenCount(), 0);
    EXPECT_EQ(host.Files().CurrentDir(), host.Dir());
    struct stat after {};
    ASSERT_EQ(::stat(alone.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "a file nobody touched is not made anew";
    EXPECT_EQ(host.ReadFile("ALONE.TXT"), "alone");
  }
  // A kept directory taken away is made anew with what it held.
  std::filesystem::remove_all(host.Path("SUB"));
  host.Files().Erase("SUB");
  host.Restore(kept);
  EXPECT_EQ(host.ReadFile("SUB/IN.TXT"), "in");
}

}  // namespace
