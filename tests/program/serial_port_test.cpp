// The serial port driver on the emulated 8250 and 8259s: what an open programs and a close
// puts back, the interrupt wiring on both controllers, the receive ring with its flow control,
// and what counts as a present UART.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "host/test/scripted_peer.h"
#include "host/test/test_host.h"
#include "link/serial_port.h"
#include "pc/bus.h"
#include "pc/clock.h"

namespace koba {
namespace {

using pc::LineParams;
using testhost::ScriptedPeer;
using testhost::TestHost;

constexpr uint16_t kCom1 = 0x3F8;
constexpr uint16_t RBR = 0, IER = 1, IIR = 2, LCR = 3, MCR = 4;
constexpr uint16_t kMasterMask = 0x21, kSlaveMask = 0xA1;
constexpr uint8_t kBiosMasterMask = 0xB8, kBiosSlaveMask = 0x9E;

uint8_t In(uint16_t base, uint16_t reg) { return pc::inportb(static_cast<uint16_t>(base + reg)); }
void Out(uint16_t base, uint16_t reg, uint8_t v) { pc::outportb(static_cast<uint16_t>(base + reg), v); }

uint16_t ReadDivisor(uint16_t base) {
  const uint8_t lcr = In(base, LCR);
  Out(base, LCR, lcr | 0x80);
  const uint16_t divisor = static_cast<uint16_t>(In(base, RBR) | In(base, IER) << 8);
  Out(base, LCR, lcr);
  return divisor;
}

uint8_t InService(uint16_t command_port) {
  pc::outportb(command_port, 0x0B);  // OCW3: read the in-service register
  return pc::inportb(command_port);
}

std::string Drain(size_t n) {
  std::string got;
  for (size_t i = 0; i < n; ++i) got += static_cast<char>(GetByte());
  return got;
}

// Sends what the transmit queue lets go now; returns it.
std::string SendAllQueued() {
  std::string sent;
  uint8_t b;
  while (SendQueuedByte(b)) sent += static_cast<char>(b);
  return sent;
}

size_t CountOf(const std::string& s, char c) { return static_cast<size_t>(std::count(s.begin(), s.end(), c)); }

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.AttachPeer(1, peer);
    host.Attach();
  }
  void Open(char handshake = 'S') { OpenPort(1, 9600, 8, 'n', 1, handshake); }
  // Lets the peer's bytes arrive: n bytes at 9600 Bd take about n ms.
  void Wait(unsigned ms) { pc::Delay(ms); }

  TestHost host;
  ScriptedPeer peer;
};

TEST_F(DriverTest, OpenAt9600Programs8N1AndCloseRestoresWhatWasFound) {
  // Earlier software left the UART at 2400 Bd 7E1 with DTR up, and a stray byte waiting.
  Out(kCom1, LCR, 0x80 | 0x1A);
  Out(kCom1, RBR, 48);
  Out(kCom1, IER, 0);
  Out(kCom1, LCR, 0x1A);
  Out(kCom1, MCR, 0x01);
  peer.SendAt(0, "xyz");
  Wait(10);
  const pc::InterruptHandler vector_before = pc::getvect(0x0C);
  const size_t configs_before = host.GetLine(1)->Configurations().size();

  Open();
  ASSERT_TRUE(PortIsOpen());
  // Line control with DLAB goes first, then the divisor: the line sees the new frame at the
  // old rate, then the new rate.
  const auto& configs = host.GetLine(1)->Configurations();
  ASSERT_EQ(configs.size(), configs_before + 2);
  EXPECT_EQ(configs[configs_before], (LineParams{2400, 8, 'N', 1}));
  EXPECT_EQ(configs[configs_before + 1], (LineParams{9600, 8, 'N', 1}));
  EXPECT_EQ(ReadDivisor(kCom1), 12);
  EXPECT_EQ(In(kCom1, LCR), 0x03);
  EXPECT_EQ(In(kCom1, IER), 0x01);
  EXPECT_EQ(In(kCom1, MCR), 0x0B);
  EXPECT_TRUE(host.GetLine(1)->Dtr());
  EXPECT_TRUE(host.GetLine(1)->Rts());
  EXPECT_EQ(pc::inportb(kMasterMask), kBiosMasterMask & ~0x10) << "IRQ 4 unmasked";
  EXPECT_EQ(pc::getvect(0x0C), &FlowHandler);
  Wait(5);
  EXPECT_EQ(InputCount(), 0) << "the open drained what was waiting in the UART";

  peer.SendAt(host.NowMs(), "ok");
  Wait(5);
  EXPECT_EQ(Drain(2), "ok");

  ClosePort();
  EXPECT_FALSE(PortIsOpen());
  EXPECT_EQ(ReadDivisor(kCom1), 48);
  EXPECT_EQ(In(kCom1, LCR), 0x1A);
  EXPECT_EQ(In(kCom1, IER), 0x00);
  EXPECT_EQ(In(kCom1, MCR), 0x01);
  EXPECT_EQ(host.GetLine(1)->Params(), (LineParams{2400, 7, 'E', 1}));
  EXPECT_EQ(pc::inportb(kMasterMask), kBiosMasterMask);
  EXPECT_EQ(pc::getvect(0x0C), vector_before);
  EXPECT_EQ(InService(0x20), 0);
}

TEST_F(DriverTest, ParityWordLengthStopBitsAndDivisor) {
  struct Case {
    uint16_t baud;
    uint8_t bits;
    char parity;
    uint8_t stop;
    uint8_t lcr;
    uint16_t divisor;
  } cases[] = {
      {9600, 8, 'n', 1, 0x03, 12},  {9600, 8, 'N', 1, 0x03, 12},  {9600, 8, 'g', 1, 0x1B, 12},
      {9600, 8, 'G', 1, 0x1B, 12},  {9600, 8, 'u', 1, 0x0B, 12},  {9600, 8, 'U', 1, 0x0B, 12},
      {9600, 8, 'e', 1, 0x03, 12},  {9600, 8, 'o', 1, 0x03, 12},  {9600, 8, 'x', 1, 0x03, 12},
      {2400, 7, 'G', 2, 0x1E, 48},  {300, 5, 'n', 2, 0x04, 384},  {110, 6, 'u', 1, 0x09, 1047},
      {7000, 8, 'n', 1, 0x03, 16},  {7100, 8, 'n', 1, 0x03, 16},  {57600, 8, 'n', 1, 0x03, 2},
      {2, 8, 'n', 1, 0x03, 57600},  // the lowest rate whose divisor fits
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " " << int(c.bits) << c.parity << int(c.stop));
    OpenPort(1, c.baud, c.bits, c.parity, c.stop, 'S');
    ASSERT_TRUE(PortIsOpen());
    EXPECT_EQ(In(kCom1, LCR), c.lcr);
    EXPECT_EQ(ReadDivisor(kCom1), c.divisor);
    ClosePort();
  }
}

TEST_F(DriverTest, ArgumentsOutsideTheDriversRangeAreRefused) {
  struct Case {
    uint8_t port;
    uint16_t baud;
    uint8_t bits;
    uint8_t stop;
  } cases[] = {
      {1, 0, 8, 1}, {1, 1, 8, 1}, {1, 9600, 4, 1}, {1, 9600, 9, 1},
      {1, 9600, 8, 0}, {1, 9600, 8, 3}, {0, 9600, 8, 1}, {5, 9600, 8, 1},
  };
  const pc::InterruptHandler vector_before = pc::getvect(0x0C);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "COM" << int(c.port) << " " << c.baud << " "
                                    << int(c.bits) << "/" << int(c.stop));
    const size_t configs_before = host.GetLine(1)->Configurations().size();
    OpenPort(c.port, c.baud, c.bits, 'n', c.stop, 'S');
    EXPECT_FALSE(PortIsOpen());
    EXPECT_EQ(host.GetLine(1)->Configurations().size(), configs_before) << "UART untouched";
    EXPECT_EQ(pc::getvect(0x0C), vector_before);
    EXPECT_EQ(pc::inportb(kMasterMask), kBiosMasterMask);
  }
}

TEST_F(DriverTest, SecondOpenDoesNothingAndCloseWhenClosedDoesNothing) {
  ClosePort();  // nothing open: no register is touched
  EXPECT_EQ(pc::inportb(kMasterMask), kBiosMasterMask);
  Open();
  OpenPort(1, 2400, 7, 'G', 2, 'K');
  EXPECT_EQ(ReadDivisor(kCom1), 12);
  EXPECT_EQ(pc::getvect(0x0C), &FlowHandler);
  ClosePort();
  ClosePort();
  EXPECT_EQ(pc::inportb(kMasterMask), kBiosMasterMask);
}

// A port on IRQ 10: the slave controller and the cascade input of the master.
class SlaveIrqTest : public DriverTest {
 protected:
  void SetUp() override {
    host.Config().uarts[0] = {kCom1, 10};
    DriverTest::SetUp();
    SetPort(1, kCom1, 10);
  }
};

TEST_F(SlaveIrqTest, UnmasksSlaveBitAndCascadeAndAcknowledgesBoth) {
  pc::outportb(kMasterMask, 0xFF);  // the cascade closed too, so its opening shows
  const pc::InterruptHandler vector_before = pc::getvect(0x72);
  Open();
  EXPECT_EQ(pc::inportb(kSlaveMask), kBiosSlaveMask & ~0x04);
  EXPECT_EQ(pc::inportb(kMasterMask), 0xFB);
  EXPECT_EQ(pc::getvect(0x72), &FlowHandler);

  peer.SendAt(host.NowMs(), "ABC");
  Wait(10);
  EXPECT_EQ(InputCount(), 3) << "every byte came in: both controllers were acknowledged";
  EXPECT_EQ(Drain(3), "ABC");
  EXPECT_EQ(InService(0x20), 0);
  EXPECT_EQ(InService(0xA0), 0);

  ClosePort();
  EXPECT_EQ(pc::inportb(kSlaveMask), kBiosSlaveMask);
  EXPECT_EQ(pc::inportb(kMasterMask), 0xFF);
  EXPECT_EQ(pc::getvect(0x72), vector_before);
}

TEST_F(DriverTest, XoffAtThe4080thWaitingByteAndOneXonWhenReadEmpty) {
  Open();
  std::string burst;
  for (int i = 0; i < 4085; ++i) burst += static_cast<char>('a' + i % 26);
  peer.SendAt(host.NowMs(), burst.substr(0, 4079));
  Wait(4400);  // a byte takes 1.04 ms at 9600 Bd
  EXPECT_EQ(InputCount(), 4079);
  EXPECT_EQ(host.Sent(1), "") << "no XOFF below the high-water mark";
  EXPECT_FALSE(XoffSent);

  peer.SendAt(host.NowMs(), burst.substr(4079));
  Wait(20);
  EXPECT_EQ(InputCount(), 4085);
  EXPECT_EQ(host.Sent(1), std::string(6, XOFF)) << "one XOFF for the 4080th byte and each after";
  EXPECT_TRUE(XoffSent);

  EXPECT_TRUE(Drain(4084) == burst.substr(0, 4084));
  EXPECT_EQ(CountOf(host.Sent(1), XON), 0u) << "XON waits until the ring is empty";
  EXPECT_EQ(static_cast<char>(GetByte()), burst.back());
  EXPECT_EQ(host.Sent(1), std::string(6, XOFF) + std::string(1, XON));
  EXPECT_FALSE(XoffSent);
  EXPECT_EQ(GetByte(), 0) << "an empty ring reads 0";
  EXPECT_EQ(InputCount(), 0);
  EXPECT_EQ(CountOf(host.Sent(1), XON), 1u) << "XON only once";
}

// Bytes that waited in the host while interrupts were off (as a device's buffer holds what the
// controller sent before it heard the XOFF) come in at once: an XOFF for each would hold the
// XON back on the wire for as long as they take to send.
TEST_F(DriverTest, BytesThatWaitedInTheHostDoNotPileXoffsBeforeTheXon) {
  Open();
  peer.SendAt(host.NowMs(), std::string(4070, 'a'));
  Wait(4400);
  ASSERT_EQ(InputCount(), 4070);
  pc::disable();
  peer.SendAt(host.NowMs(), std::string(20, 'b'));
  Wait(30);  // they wait in the host
  pc::enable();
  Wait(0);
  EXPECT_EQ(InputCount(), 4090);
  EXPECT_EQ(host.Sent(1), std::string(1, XOFF)) << "one XOFF for all that came at once";
  EXPECT_EQ(Drain(4090), std::string(4070, 'a') + std::string(20, 'b'));
  EXPECT_EQ(host.Sent(1), std::string(1, XOFF) + std::string(1, XON));
  // The XON reaches the controller within two byte times of the ring's emptying.
  uint64_t xon_arrives = 0;
  for (const auto& w : host.Wire())
    if (w.dir == testhost::WireByte::Dir::kToPeer && w.byte == XON) xon_arrives = w.arrive_us;
  EXPECT_LE(xon_arrives, host.NowUs() + 2 * 1042);
}

TEST_F(DriverTest, OwnXoffAndXonGoOutWhileTheControllerHasStoppedUs) {
  Open();
  peer.SendAt(host.NowMs(), std::string(1, XOFF));
  Wait(5);
  ASSERT_FALSE(TransmitAllowed());
  peer.SendAt(host.NowMs(), std::string(4080, 'a'));
  Wait(4400);
  EXPECT_EQ(host.Sent(1), std::string(1, XOFF)) << "the ring's XOFF is not held back";
  Drain(4080);
  EXPECT_EQ(host.Sent(1), std::string(1, XOFF) + std::string(1, XON))
      << "without the XON the controller would stay stopped";
  PutByte('x');
  EXPECT_EQ(CountOf(host.Sent(1), 'x'), 0u) << "ordinary bytes are still held back";
}

// With no flow control, or with a controller that sends on after the XOFF, the ring fills: the
// bytes after it wait in the UART and the host until reads make room, and none is lost.
TEST_F(DriverTest, FullRingKeepsItsUnreadBytesAndTheRestWaitsInTheHost) {
  for (char handshake : {'K', 'S'}) {
    SCOPED_TRACE(handshake);
    Open(handshake);
    std::string burst;
    for (int i = 0; i < ReceiveRingSize + 20; ++i) burst += static_cast<char>('A' + i % 23);
    peer.SendAt(host.NowMs(), burst);
    Wait(4400);
    EXPECT_EQ(InputCount(), ReceiveRingSize);
    EXPECT_TRUE(Drain(100) == burst.substr(0, 100)) << "oldest first";
    Wait(1);
    EXPECT_EQ(InputCount(), ReceiveRingSize - 100 + 20) << "what waited came in as reads made room";
    EXPECT_TRUE(Drain(InputCount()) == burst.substr(100)) << "nothing lost, in order";
    peer.SendAt(host.NowMs(), "xyz");
    Wait(10);
    EXPECT_EQ(Drain(InputCount()), "xyz") << "the receive interrupt is on again";
    ClosePort();
  }
}

TEST_F(DriverTest, FlowControlBytesByHandshake) {
  struct Case {
    char handshake;
    std::string ring;         // what the ring holds of "A" XOFF "B" XON "C"
    bool allowed_after_xoff;  // TransmitAllowed between the XOFF and the XON
  } cases[] = {
      {'S', "ABC", false},
      {'s', "ABC", false},
      {'K', "A\x13" "B\x11" "C", true},
      {'H', "A\x13" "B\x11" "C", true},
      {'?', "A\x13" "B\x11" "C", true},  // an unknown letter means none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handshake);
    OpenPort(1, 9600, 8, 'n', 1, c.handshake);
    host.ClearWire();
    peer.SendAt(host.NowMs(), "A\x13" "B");
    Wait(10);
    EXPECT_EQ(TransmitAllowed(), c.allowed_after_xoff);
    EXPECT_TRUE(PutByte('x'));
    EXPECT_EQ(host.Sent(1), c.allowed_after_xoff ? "x" : "") << "a stopped byte waits";
    peer.SendAt(host.NowMs(), "\x11" "C");
    Wait(10);
    EXPECT_TRUE(TransmitAllowed());
    PutByte('y');
    EXPECT_EQ(host.Sent(1), c.allowed_after_xoff ? "xy" : "") << "nothing goes out by itself at XON";
    EXPECT_EQ(SendAllQueued(), c.allowed_after_xoff ? "" : "xy") << "the waiting bytes first";
    EXPECT_EQ(host.Sent(1), "xy");
    EXPECT_EQ(Drain(InputCount()), c.ring);
    ClosePort();
  }
}

// In an AMTOR link a status reply can carry 11h or 13h (receiving, REQU or IDLE): the byte after
// a 1Eh is the status byte and no flow control, while an XOFF anywhere else still stops us.
TEST_F(DriverTest, AStatusByteThatLooksLikeXonOrXoffIsAStatusByte) {
  OpenPort(1, 9600, 8, 'n', 1, 'S');
  peer.SendAt(host.NowMs(), "" "A" "" "" "");
  Wait(20);
  EXPECT_EQ(Drain(InputCount()), "" "A" "" "");
  EXPECT_FALSE(TransmitAllowed()) << "the XOFF after a whole reply is flow control";
  peer.SendAt(host.NowMs(), "");
  Wait(10);
  EXPECT_TRUE(TransmitAllowed());
  ClosePort();
}

// While the controller holds our sending, bytes wait in the transmit queue, and after XON they go
// out once and in order, one at a time as the sender lets them go, never by themselves. An XOFF
// between two stops the rest. A full queue takes nothing more and says so; a sender that
// offers each byte until it is taken (as the file transmitter does) sends every byte once.
TEST_F(DriverTest, TransmitQueueHoldsBytesUntilXon) {
  Open();
  peer.SendAt(host.NowMs(), std::string(1, XOFF));
  Wait(5);
  for (char c : std::string("abc12")) EXPECT_TRUE(PutByte(static_cast<uint8_t>(c)));
  EXPECT_EQ(TransmitRoom(), TransmitQueueSize - 5);
  peer.SendAt(host.NowMs(), std::string(1, XON));
  Wait(5);
  for (char c : std::string("xyz")) PutByte(static_cast<uint8_t>(c));
  EXPECT_EQ(host.Sent(1), "") << "behind the waiting bytes";
  EXPECT_TRUE(QueuedToSend());
  uint8_t b = 0;
  ASSERT_TRUE(SendQueuedByte(b));
  EXPECT_EQ(b, 'a');
  ASSERT_TRUE(SendQueuedByte(b));
  EXPECT_EQ(host.Sent(1), "ab");
  peer.SendAt(host.NowMs(), std::string(1, XOFF));
  Wait(5);
  EXPECT_FALSE(SendQueuedByte(b)) << "an XOFF stops the rest";
  EXPECT_FALSE(QueuedToSend());
  peer.SendAt(host.NowMs(), std::string(1, XON));
  Wait(5);
  EXPECT_EQ(SendAllQueued(), "c12xyz");
  EXPECT_EQ(host.Sent(1), "abc12xyz");
  EXPECT_EQ(TransmitRoom(), TransmitQueueSize);

  // Twice the queue's worth, offered byte by byte until taken, with an XON coming later.
  host.ClearWire();
  peer.SendAt(host.NowMs(), std::string(1, XOFF));
  Wait(5);
  std::string file;
  for (int i = 0; i < 2 * TransmitQueueSize; ++i) file += static_cast<char>('A' + i % 26);
  peer.SendAt(host.NowMs() + 500, std::string(1, XON));
  size_t refusals = 0;
  for (char c : file) {
    while (!PutByte(static_cast<uint8_t>(c))) {
      if (refusals++ == 0) {
        EXPECT_EQ(TransmitRoom(), 0) << "refused only when full";
      }
      Wait(1);
      SendAllQueued();
    }
  }
  SendAllQueued();
  EXPECT_GT(refusals, 0u);
  EXPECT_TRUE(host.Sent(1) == file) << "every byte once, in order";
}

TEST_F(DriverTest, CloseDropsTheTransmitQueue) {
  Open();
  peer.SendAt(host.NowMs(), std::string(1, XOFF));
  Wait(5);
  PutByte('a');
  ClosePort();
  Open();
  EXPECT_EQ(TransmitRoom(), TransmitQueueSize);
  PutByte('b');
  EXPECT_EQ(host.Sent(1), "b") << "a new open starts with nothing held back and sending allowed";
}

TEST_F(DriverTest, HardwareHandshakeNeedsCtsAndDsr) {
  struct Case {
    uint8_t modem;
    bool allowed;
  } cases[] = {
      {pc::kCts | pc::kDsr, true}, {pc::kCts, false}, {pc::kDsr, false}, {pc::kDcd, false},
  };
  Open('H');
  for (const auto& c : cases) {
    host.GetLine(1)->SetModemStatus(c.modem);
    EXPECT_EQ(TransmitAllowed(), c.allowed) << std::hex << int(c.modem);
  }
}

TEST_F(DriverTest, ClearInputEmptiesTheRing) {
  Open();
  peer.SendAt(host.NowMs(), "hello");
  Wait(10);
  ClearInput();
  EXPECT_EQ(InputCount(), 0);
  EXPECT_EQ(GetByte(), 0);
  peer.SendAt(host.NowMs(), "next");
  Wait(10);
  EXPECT_EQ(Drain(4), "next");
}

// What counts as a UART. The identification-register case puts a second UART so that its line
// status register answers at the first one's identification port: IIR reads 60h there.
TEST(PortPresent, AbsentDeadAndMisidentifiedUartsAreNotPresent) {
  struct Case {
    const char* what;
    bool line;
    bool alive;
    bool shadowed_iir;
    bool present;
  } cases[] = {
      {"a working UART", true, true, false, true},
      {"no device on the port", false, false, false, false},
      {"a device that has gone", true, false, false, false},
      {"identification register above 7", true, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TestHost host;
    if (c.shadowed_iir) {
      host.Config().uarts[0] = {kCom1 - 3, 4};  // its +5 (LSR, 60h) is COM1's +2 (IIR)
      host.Config().uarts[1] = {kCom1, 3};
      host.AddLine(1);
      host.AddLine(2);
    } else if (c.line) {
      host.SetLineAlive(1, c.alive);
    }
    host.Attach();
    SetPort(1, kCom1, 4);
    EXPECT_EQ(PortPresent(1), c.present);
  }
}

TEST(SetPort, ReplacesTheTableEntryThatOpenUses) {
  TestHost host;
  ScriptedPeer peer;
  host.Config().uarts[2] = {0x2E0, 5};
  host.AttachPeer(3, peer);
  host.Attach();
  EXPECT_FALSE(PortPresent(3)) << "nothing at the usual 3E8h";
  SetPort(3, 0x2E0, 5);
  ASSERT_TRUE(PortPresent(3));
  OpenPort(3, 9600, 8, 'n', 1, 'S');
  EXPECT_EQ(pc::getvect(0x0D), &FlowHandler);
  EXPECT_EQ(pc::inportb(kMasterMask), kBiosMasterMask & ~0x20);
  peer.SendAt(host.NowMs(), "PT");
  pc::Delay(10);
  EXPECT_EQ(Drain(2), "PT");
  ClosePort();
}

}  // namespace

namespace {

std::string g_served;
size_t g_ring_at_keyboard = 0;

// A second UART wired to IRQ 1 stands in for the keyboard; the test's own COM1 handler stands
// in for the driver's once the port is closed.
void KeyboardStandIn() {
  g_served += 'k';
  g_ring_at_keyboard = ReceiveRing.count;
  (void)pc::inportb(0x2F8);
  pc::outportb(0x20, 0x20);
}
void Com1StandIn() {
  g_served += 'c';
  (void)pc::inportb(0x3F8);
  pc::outportb(0x20, 0x20);
}

// While the port is open the serial interrupts come before the timer's and the keyboard's (the
// set-priority command C1h makes IRQ 1 the lowest); ClosePort puts the usual order back (C7h).
TEST(DriverPriority, SerialBeforeTheKeyboardWhileOpenAndTheUsualOrderAfterClose) {
  TestHost host;
  host.Config().uarts[1].irq = 1;
  ScriptedPeer com1, com2;
  host.AttachPeer(1, com1);
  host.AttachPeer(2, com2);
  host.Attach();
  pc::setvect(0x09, KeyboardStandIn);
  pc::outportb(0x2F8 + 1, 0x01);
  pc::outportb(0x2F8 + 4, 0x0B);
  auto both_at_once = [&] {
    g_served.clear();
    pc::disable();
    com1.SendAt(host.NowMs(), "1");
    com2.SendAt(host.NowMs(), "2");
    pc::Delay(5);
    pc::enable();
  };

  OpenPort(1, 9600, 8, 'n', 1, 'S');
  both_at_once();
  EXPECT_EQ(g_served, "k");
  EXPECT_EQ(g_ring_at_keyboard, 1u) << "COM1's byte was taken first";
  ClearInput();

  ClosePort();
  pc::setvect(0x0C, Com1StandIn);
  pc::outportb(0x3F8 + 1, 0x01);
  pc::outportb(0x3F8 + 4, 0x0B);
  pc::outportb(0x21, pc::inportb(0x21) & ~0x10);
  both_at_once();
  EXPECT_EQ(g_served, "kc") << "IRQ 1 before IRQ 4 again";
}

}  // namespace

}  // namespace koba
