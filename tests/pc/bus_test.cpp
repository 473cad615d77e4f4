// The 8250 UART and the 8259 interrupt controllers as the program's serial driver sees them.
#include <gtest/gtest.h>

#include "host/test/scripted_peer.h"
#include "host/test/test_host.h"
#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/machine.h"

namespace {

using namespace pc;
using testhost::ScriptedPeer;
using testhost::TestHost;

constexpr uint16_t kCom1 = 0x3F8, kCom2 = 0x2F8;
constexpr uint16_t RBR = 0, IER = 1, IIR = 2, LCR = 3, MCR = 4, LSR = 5, MSR = 6, SCR = 7;

uint8_t In(uint16_t base, uint16_t reg) { return inportb(static_cast<uint16_t>(base + reg)); }
void Out(uint16_t base, uint16_t reg, uint8_t v) {
  outportb(static_cast<uint16_t>(base + reg), v);
}

// --- UART registers

class UartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.AttachPeer(1, peer);
    host.Attach();
  }
  TestHost host;
  ScriptedPeer peer;
};

TEST_F(UartTest, DivisorLatchAndLineControlConfigureTheLine) {
  Out(kCom1, LCR, 0x80);
  Out(kCom1, RBR, 0x0C);
  Out(kCom1, IER, 0x00);
  Out(kCom1, LCR, 0x03);
  EXPECT_EQ(host.GetLine(1)->Params(), (LineParams{9600, 8, 'N', 1}));
  Out(kCom1, LCR, 0x80);
  EXPECT_EQ(In(kCom1, RBR), 0x0C) << "divisor low byte while DLAB is set";
  EXPECT_EQ(In(kCom1, IER), 0x00);
  Out(kCom1, RBR, 0x80);  // 900 baud
  Out(kCom1, IER, 0x01);  // 0180h: 300 baud
  EXPECT_EQ(host.GetLine(1)->Params().baud, 300u);
  Out(kCom1, LCR, 0x03);
  EXPECT_EQ(In(kCom1, IER), 0x00) << "the real IER again once DLAB is clear";
}

TEST_F(UartTest, LineControlBitsGiveWordLengthParityAndStopBits) {
  struct Case {
    uint8_t lcr;
    LineParams want;
  } cases[] = {
      {0x03, {9600, 8, 'N', 1}}, {0x0B, {9600, 8, 'O', 1}}, {0x1B, {9600, 8, 'E', 1}},
      {0x2B, {9600, 8, 'M', 1}}, {0x3B, {9600, 8, 'S', 1}}, {0x07, {9600, 8, 'N', 2}},
      {0x1A, {9600, 7, 'E', 1}}, {0x00, {9600, 5, 'N', 1}},
  };
  Out(kCom1, LCR, 0x80);
  Out(kCom1, RBR, 12);
  Out(kCom1, IER, 0);
  for (const auto& c : cases) {
    Out(kCom1, LCR, c.lcr);
    EXPECT_EQ(host.GetLine(1)->Params(), c.want) << std::hex << int(c.lcr);
  }
}

TEST_F(UartTest, StatusAndIdentificationFollowTheReceiveBuffer) {
  EXPECT_EQ(In(kCom1, LSR), 0x60) << "idle: holding register and transmitter empty";
  EXPECT_EQ(In(kCom1, IIR), 0x01) << "no interrupt pending";
  peer.SendAt(0, "AB");
  host.AdvanceMs(5);
  EXPECT_EQ(In(kCom1, LSR), 0x61);
  EXPECT_EQ(In(kCom1, IIR), 0x01) << "received data pends only with IER bit 0";
  Out(kCom1, IER, 0x01);
  EXPECT_EQ(In(kCom1, IIR), 0x04);
  EXPECT_EQ(In(kCom1, RBR), 'A');
  // The next byte moves into the buffer at the next safe point (this read).
  EXPECT_EQ(In(kCom1, LSR), 0x61);
  EXPECT_EQ(In(kCom1, RBR), 'B');
  EXPECT_EQ(In(kCom1, LSR), 0x60);
  EXPECT_EQ(In(kCom1, IIR), 0x01);
}

TEST_F(UartTest, TransmitterEmptyInterruptIsClearedByReadingTheIdentification) {
  Out(kCom1, IER, 0x02);
  EXPECT_EQ(In(kCom1, IIR), 0x02);
  EXPECT_EQ(In(kCom1, IIR), 0x01);
  Out(kCom1, RBR, 'x');  // taken at once: empty again
  EXPECT_EQ(In(kCom1, LSR) & 0x60, 0x60);
  EXPECT_EQ(In(kCom1, IIR), 0x02);
  EXPECT_EQ(host.Sent(1), "x");
}

TEST_F(UartTest, ModemStatusComesFromTheLineWithDeltaBits) {
  testhost::VirtualLine& line = *host.GetLine(1);
  line.SetModemStatus(kCts | kDsr);
  EXPECT_EQ(In(kCom1, MSR), 0x30);
  line.SetModemStatus(kDsr | kDcd | kRi);
  EXPECT_EQ(In(kCom1, MSR), 0xE0 | 0x01 | 0x08) << "CTS and DCD changed";
  EXPECT_EQ(In(kCom1, MSR), 0xE0) << "deltas are cleared by the read";
  line.SetModemStatus(kDsr | kDcd);
  EXPECT_EQ(In(kCom1, MSR), 0xA0 | 0x04) << "trailing edge of ring";
}

TEST_F(UartTest, ModemControlDrivesDtrAndRts) {
  Out(kCom1, MCR, 0x0B);
  EXPECT_TRUE(host.GetLine(1)->Dtr());
  EXPECT_TRUE(host.GetLine(1)->Rts());
  EXPECT_EQ(In(kCom1, MCR), 0x0B);
  Out(kCom1, MCR, 0x02);
  EXPECT_FALSE(host.GetLine(1)->Dtr());
  EXPECT_TRUE(host.GetLine(1)->Rts());
}

TEST_F(UartTest, ScratchAndLoopback) {
  Out(kCom1, SCR, 0x5A);
  EXPECT_EQ(In(kCom1, SCR), 0x5A);
  Out(kCom1, MCR, 0x10 | 0x01);  // loopback, DTR looped to DSR
  Out(kCom1, RBR, 0x42);
  EXPECT_EQ(In(kCom1, LSR) & 0x01, 0x01);
  EXPECT_EQ(In(kCom1, RBR), 0x42);
  EXPECT_EQ(In(kCom1, MSR) & 0xF0, 0x20);
  EXPECT_EQ(host.Sent(1), "") << "looped bytes never reach the line";
}

TEST(UartAbsent, EveryRegisterReadsFFWithoutALiveLine) {
  TestHost host;
  host.AddLine(2).SetAlive(false);
  host.Attach();
  for (uint16_t reg = 0; reg < 8; ++reg) {
    EXPECT_EQ(In(kCom1, reg), 0xFF) << "COM1 has no line, register " << reg;
    EXPECT_EQ(In(kCom2, reg), 0xFF) << "COM2's line is gone, register " << reg;
  }
  EXPECT_EQ(inportb(0x300), 0xFF) << "an unclaimed port";
  host.SetLineAlive(2, true);
  EXPECT_EQ(In(kCom2, LSR), 0x60) << "back when the line comes back";
}

TEST(UartWiring, BasesFollowTheMachineConfig) {
  TestHost host;
  host.Config().uarts[0] = UartWiring{0x2E8, 5};
  host.AddLine(1);
  host.Attach();
  EXPECT_EQ(In(0x2E8, LSR), 0x60);
  EXPECT_EQ(In(kCom1, LSR), 0xFF);
}

// --- interrupts

std::string g_got;
std::vector<int> g_order;

void Com1Handler() {
  g_got += static_cast<char>(inportb(kCom1 + RBR));
  g_order.push_back(1);
  outportb(0x20, 0x20);
}

void Com2Handler() {
  g_got += static_cast<char>(inportb(kCom2 + RBR));
  g_order.push_back(2);
  outportb(0x20, 0x20);
}

void NoEoiHandler() { g_got += static_cast<char>(inportb(kCom1 + RBR)); }

class InterruptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_got.clear();
    g_order.clear();
    host.AttachPeer(1, peer1);
    host.AttachPeer(2, peer2);
    host.Attach();
  }
  // What the serial driver does to open a port, without the drain.
  void Open(uint16_t base, uint8_t irq, InterruptHandler handler) {
    disable();
    setvect(static_cast<uint8_t>(0x08 + irq), handler);
    outportb(0x21, inportb(0x21) & ~(1 << irq));
    enable();
    Out(base, IER, 0x01);
    Out(base, MCR, 0x0B);
  }
  TestHost host;
  ScriptedPeer peer1, peer2;
};

TEST_F(InterruptTest, InitialMasksAndVectors) {
  EXPECT_EQ(inportb(0x21), 0xB8);
  EXPECT_EQ(inportb(0xA1), 0x9E);
  EXPECT_TRUE(InterruptsEnabled());
  InterruptHandler bios = getvect(0x0C);
  EXPECT_NE(bios, nullptr);
  EXPECT_EQ(getvect(0x0B), bios);
  setvect(0x0C, &Com1Handler);
  EXPECT_EQ(getvect(0x0C), &Com1Handler);
  EXPECT_NE(getvect(0x0C), bios);
}

TEST_F(InterruptTest, DeliveredOnlyWhenEveryGateIsOpen) {
  struct Case {
    const char* gate;
    uint8_t ier, mcr, mask;
    bool flag;
    bool delivered;
  } cases[] = {
      {"all open", 0x01, 0x0B, 0xA8, true, true},
      {"IER bit 0 clear", 0x00, 0x0B, 0xA8, true, false},
      {"OUT2 clear", 0x01, 0x03, 0xA8, true, false},
      {"IRQ 4 masked", 0x01, 0x0B, 0xB8, true, false},
      {"interrupt flag clear", 0x01, 0x0B, 0xA8, false, false},
  };
  setvect(0x0C, &Com1Handler);
  for (const auto& c : cases) {
    g_got.clear();
    disable();
    Out(kCom1, IER, c.ier);
    Out(kCom1, MCR, c.mcr);
    outportb(0x21, c.mask);
    peer1.SendAt(host.NowMs(), "z");
    Delay(5);
    if (c.flag) enable();
    Delay(5);
    EXPECT_EQ(g_got, c.delivered ? "z" : "") << c.gate;
    // Open every gate: a held byte is delivered now, nothing was lost.
    Out(kCom1, IER, 0x01);
    Out(kCom1, MCR, 0x0B);
    outportb(0x21, 0xA8);
    enable();
    EXPECT_EQ(g_got, "z") << c.gate;
  }
}

// An STI delivers what became pending since the last safe point, also when that safe point found
// nothing: the devices are served anew after a port was written, however short the CLI was.
TEST_F(InterruptTest, AnStiDeliversWhatAPortWriteMadePendingWhileInterruptsWereOff) {
  struct Case {
    const char* write;
    uint8_t ier, mask;  // before: the byte waits in the receive buffer, no request
    uint16_t port;
    uint8_t value;      // written with interrupts off: the request comes up
  } cases[] = {
      {"the UART's interrupt enable", 0x00, 0xA8, kCom1 + IER, 0x01},
      {"the PIC's mask", 0x01, 0xB8, 0x21, 0xA8},
  };
  setvect(0x0C, &Com1Handler);
  Out(kCom1, MCR, 0x0B);
  for (const auto& c : cases) {
    g_got.clear();
    Out(kCom1, IER, c.ier);
    outportb(0x21, c.mask);
    peer1.SendAt(host.NowMs(), "q");
    Delay(5);  // the byte is in the receive buffer; the last service found nothing requested
    ASSERT_EQ(g_got, "") << c.write;
    disable();
    outportb(c.port, c.value);
    enable();
    EXPECT_EQ(g_got, "q") << c.write;
  }
  // And with nothing written in between, the STI delivers nothing new, and the next byte comes
  // at the next safe point.
  g_got.clear();
  Delay(1);
  disable();
  enable();
  EXPECT_EQ(g_got, "");
  peer1.SendAt(host.NowMs(), "r");
  Delay(2);
  disable();
  enable();
  EXPECT_EQ(g_got, "r");
}

// A handler's port reads are no safe points: the next byte waiting in the host comes into the
// receive buffer when the handler has returned, with an interrupt of its own.
TEST_F(InterruptTest, EachWaitingByteComesWithAnInterruptOfItsOwn) {
  static std::string seen;
  seen.clear();
  Open(kCom1, 4, [] {
    g_got += static_cast<char>(inportb(kCom1 + RBR));
    seen += (inportb(kCom1 + LSR) & 0x01) ? '+' : '-';  // data ready again?
    outportb(0x20, 0x20);
  });
  disable();
  peer1.SendAt(host.NowMs(), "ABC");
  Delay(10);  // all three have arrived: one in the UART, two waiting in the host
  enable();
  EXPECT_EQ(g_got, "ABC");
  EXPECT_EQ(seen, "---") << "one byte per interrupt";
}

TEST_F(InterruptTest, BytesWaitWhileInterruptsAreOffAndNoneIsLost) {
  Open(kCom1, 4, &Com1Handler);
  std::string text;
  for (int i = 0; i < 200; ++i) text += static_cast<char>('0' + i % 75);
  peer1.SendAt(0, text);
  disable();
  Delay(400);  // 200 bytes at 9600 baud take 209 ms on the wire
  EXPECT_EQ(g_got, "");
  EXPECT_EQ(host.GetLine(1)->InFlight(), 199u) << "one byte sits in the receive buffer";
  enable();
  EXPECT_EQ(g_got, text);
}

TEST_F(InterruptTest, HandlerRunsWithInterruptsOffAndEnableInsideDoesNotNest) {
  static int depth = 0, max_depth = 0;
  static bool flag_in_handler = true;
  depth = max_depth = 0;
  setvect(0x0C, [] {
    flag_in_handler = InterruptsEnabled();
    ++depth;
    max_depth = std::max(max_depth, depth);
    inportb(kCom1 + RBR);
    outportb(0x20, 0x20);
    enable();           // only sets the flag
    Delay(5);           // the next byte arrives meanwhile but is not dispatched here
    --depth;
  });
  outportb(0x21, 0xA8);
  Out(kCom1, IER, 0x01);
  Out(kCom1, MCR, 0x0B);
  peer1.SendAt(0, "abc");
  Delay(20);
  EXPECT_FALSE(flag_in_handler);
  EXPECT_EQ(max_depth, 1);
  EXPECT_TRUE(InterruptsEnabled()) << "restored by the interrupt return";
  EXPECT_EQ(host.GetLine(1)->InFlight(), 0u);
}

TEST_F(InterruptTest, InServiceBlocksUntilEndOfInterrupt) {
  Open(kCom1, 4, &NoEoiHandler);
  peer1.SendAt(0, "ab");
  Delay(10);
  EXPECT_EQ(g_got, "a");
  outportb(0x20, 0x0B);  // OCW3: read the in-service register
  EXPECT_EQ(inportb(0x20), 0x10);
  Delay(10);
  EXPECT_EQ(g_got, "a") << "the second byte waits behind the first's in-service bit";
  outportb(0x20, 0x20);
  EXPECT_EQ(g_got, "a") << "an EOI is no safe point";
  EXPECT_EQ(inportb(0x20), 0x10) << "the port read was: the next interrupt is in service";
  EXPECT_EQ(g_got, "ab");
}

TEST_F(InterruptTest, RequestsAreEdgeTriggered) {
  static int calls = 0;
  calls = 0;
  Open(kCom1, 4, [] {
    ++calls;
    outportb(0x20, 0x20);  // acknowledged, but the byte is left in the buffer
  });
  peer1.SendAt(0, "ab");
  Delay(10);
  EXPECT_EQ(calls, 1) << "the request line stays high: no new edge";
  EXPECT_EQ(In(kCom1, RBR), 'a');
  Delay(1);  // 'b' moves into the buffer: a new edge
  EXPECT_EQ(calls, 2);
}

TEST_F(InterruptTest, SetPriorityCommandOrdersTheRequests) {
  Open(kCom1, 4, &Com1Handler);
  Open(kCom2, 3, &Com2Handler);
  struct Case {
    uint8_t command;
    std::vector<int> order;
  } cases[] = {
      {0xC7, {2, 1}},  // IRQ 7 lowest: 0, 1, ... 3 before 4
      {0xC1, {2, 1}},  // IRQ 1 lowest: 2, 3, 4, ...
      {0xC3, {1, 2}},  // IRQ 3 lowest: 4 first
  };
  for (const auto& c : cases) {
    g_order.clear();
    outportb(0x20, c.command);
    disable();
    peer1.SendAt(host.NowMs(), "1");
    peer2.SendAt(host.NowMs(), "2");
    Delay(5);
    enable();
    EXPECT_EQ(g_order, c.order) << std::hex << int(c.command);
  }
}

TEST_F(InterruptTest, SlaveIrqNeedsTheCascadeAndBothEndOfInterrupts) {
  TestHost host2;  // COM1 on IRQ 10
  host2.Config().uarts[0].irq = 10;
  ScriptedPeer peer;
  host2.AttachPeer(1, peer);
  host2.Attach();
  static std::string got;
  got.clear();
  setvect(0x72, [] {
    got += static_cast<char>(inportb(kCom1 + RBR));
    outportb(0x20, 0x20);
    outportb(0xA0, 0x20);
  });
  Out(kCom1, IER, 0x01);
  Out(kCom1, MCR, 0x0B);
  outportb(0xA1, inportb(0xA1) & ~0x04);
  outportb(0x21, inportb(0x21) | 0x04);  // cascade closed
  peer.SendAt(0, "xy");
  Delay(10);
  EXPECT_EQ(got, "");
  outportb(0x21, inportb(0x21) & ~0x04);
  Delay(1);
  EXPECT_EQ(got, "xy");
}

TEST_F(InterruptTest, SerialInterruptsGoOnWhileAChildProgramRuns) {
  Open(kCom1, 4, &Com1Handler);
  peer1.SendAt(100, "during");
  host.SetChildResult(0, 1000);
  int code;
  ASSERT_EQ(dos::Exec("/bin/sh", "", code), 0);
  EXPECT_EQ(g_got, "during");
}

TEST_F(InterruptTest, DefaultVectorAcknowledgesAnUnclaimedInterrupt) {
  outportb(0x21, 0xA8);
  Out(kCom1, IER, 0x01);
  Out(kCom1, MCR, 0x0B);
  peer1.SendAt(0, "q");
  Delay(5);
  outportb(0x20, 0x0B);
  EXPECT_EQ(inportb(0x20), 0x00) << "nothing left in service";
  EXPECT_EQ(In(kCom1, RBR), 'q');
}

}  // namespace

// Two UARTs on one request line (COM1 and COM3 on IRQ 4): an access to one of them leaves the
// line as the other holds it. The handler reads only COM3, so COM1's byte stays unread and its
// request stays up: no new edge, no second interrupt, until the byte is read.
TEST_F(InterruptTest, AnAccessToOneUartLeavesTheRequestOfAnotherOnTheSameLine) {
  static int calls = 0;
  calls = 0;
  ScriptedPeer peer3;
  host.AttachPeer(3, peer3);
  constexpr uint16_t kCom3 = 0x3E8;
  Open(kCom1, 4, [] {
    ++calls;
    inportb(kCom3 + LSR);
    outportb(kCom3 + SCR, 0x5A);
    outportb(0x20, 0x20);
  });
  Out(kCom3, IER, 0x01);
  Out(kCom3, MCR, 0x0B);
  peer1.SendAt(host.NowMs(), "a");
  Delay(10);
  EXPECT_EQ(calls, 1);
  Delay(10);
  EXPECT_EQ(calls, 1) << "COM1's request is still up: no new edge";
  EXPECT_EQ(In(kCom1, RBR), 'a');
  EXPECT_EQ(calls, 1);
}

// A host may leave out of its service the lines that have nothing for their UART (the real
// host: a device another COM port holds, or one with nothing received and no read due). A line
// left out keeps its bytes; once it is asked again they come, each with its own interrupt, in
// order, and none is lost.
class AskingHost : public TestHost {
 public:
  unsigned LinesToAsk() override {
    ++asked;
    return ask;
  }
  unsigned ask = 0x0F;
  int asked = 0;
};

TEST(LinesToAsk, ALineLeftOutKeepsItsBytesUntilItIsAskedAgain) {
  AskingHost host;
  ScriptedPeer peer1, peer2;
  host.AttachPeer(1, peer1);
  host.AttachPeer(2, peer2);
  host.Attach();
  g_got.clear();
  g_order.clear();
  setvect(0x0C, &Com1Handler);
  setvect(0x0B, &Com2Handler);
  outportb(0x21, 0xA0);  // IRQ 3 and 4 open
  for (uint16_t base : {kCom1, kCom2}) {
    Out(base, IER, 0x01);
    Out(base, MCR, 0x0B);
  }
  host.ask = 0x02;  // COM2 only
  peer1.SendAt(host.NowMs(), "abc");
  peer2.SendAt(host.NowMs(), "xy");
  Delay(20);
  EXPECT_GT(host.asked, 0);
  EXPECT_EQ(g_got, "xy");
  EXPECT_EQ(In(kCom1, LSR) & 0x01, 0) << "COM1's bytes wait in the host";
  host.ask = 0x0F;
  Delay(1);
  EXPECT_EQ(g_got, "xyabc");
  EXPECT_EQ(g_order, (std::vector<int>{2, 2, 1, 1, 1}));
}

// With no line to ask, a service that would find what the last one found is left out (as for a
// program that polls between the bytes of a burst it has taken). Whatever the program does to
// the bus meanwhile, and a line that has a byte for its UART again, is served at the next safe
// point as it would be without that.
TEST(LinesToAsk, WithNoLineToAskTheBusIsServedAgainAfterAnyChange) {
  static std::string log;
  struct Case {
    const char* what;
    void (*before)(AskingHost&, ScriptedPeer&);  // then the bus settles, with no line to ask
    void (*change)(AskingHost&);
    const char* want;  // what the handler logs at the next Delay(0)
  } cases[] = {
      {"nothing changed", [](AskingHost&, ScriptedPeer&) {}, [](AskingHost&) {}, ""},
      {"the transmitter interrupt enabled", [](AskingHost&, ScriptedPeer&) {},
       [](AskingHost&) { Out(kCom1, IER, 0x03); }, "T"},
      {"a received byte's request let through the controller",
       [](AskingHost& host, ScriptedPeer& peer) {
         outportb(0x21, 0xB8);  // IRQ 4 masked
         peer.SendAt(host.NowMs(), "a");
         Delay(5);
       },
       [](AskingHost&) { outportb(0x21, 0xA8); }, "a"},
      {"a line with a byte asked again",
       [](AskingHost& host, ScriptedPeer& peer) {
         host.ask = 0;
         peer.SendAt(host.NowMs(), "b");
         Delay(5);
       },
       [](AskingHost& host) { host.ask = 0x01; }, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AskingHost host;
    ScriptedPeer peer;
    host.AttachPeer(1, peer);
    host.Attach();
    log.clear();
    setvect(0x0C, [] {
      const uint8_t iir = In(kCom1, IIR);
      if (iir == 0x04) log += static_cast<char>(In(kCom1, RBR));
      if (iir == 0x02) log += 'T';
      outportb(0x20, 0x20);
    });
    outportb(0x21, 0xA8);
    Out(kCom1, MCR, 0x0B);
    Out(kCom1, IER, 0x01);
    c.before(host, peer);
    host.ask = 0;
    for (int i = 0; i < 3; ++i) Delay(0);  // settled: nothing requested, nothing to ask
    ASSERT_EQ(log, "");
    c.change(host);
    Delay(0);
    EXPECT_EQ(log, c.want);
  }
}

// A change of the modem lines raises the modem status interrupt at the next service, once the
// program has enabled it, and only then; the handler finds the change in the delta bits. The
// lines are looked at whether or not the host has a byte for the UART.
TEST(LinesToAsk, AModemLineChangeIsNoticedAtTheNextService) {
  static std::vector<uint8_t> seen;
  for (unsigned ask : {0x0Fu, 0x00u}) {
    SCOPED_TRACE(ask ? "every line asked for a byte" : "no line asked for a byte");
    seen.clear();
    AskingHost host;
    ScriptedPeer peer;
    host.AttachPeer(1, peer);
    host.Attach();
    host.ask = ask;
    setvect(0x0C, [] {
      seen.push_back(inportb(kCom1 + MSR));
      outportb(0x20, 0x20);
    });
    outportb(0x21, 0xA8);
    Out(kCom1, MCR, 0x0B);
    testhost::VirtualLine& line = *host.GetLine(1);
    line.SetModemStatus(kCts | kDsr);
    Delay(1);
    line.SetModemStatus(kDsr);  // CTS drops while the modem status interrupt is off
    Delay(1);
    EXPECT_TRUE(seen.empty());
    Out(kCom1, IER, 0x08);
    Delay(1);  // the lines as they are now are what the next change is seen against
    EXPECT_TRUE(seen.empty());
    line.SetModemStatus(kDsr | kDcd);
    Delay(1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0] & 0xF0, kDsr | kDcd);
    EXPECT_TRUE(seen[0] & 0x08) << "the carrier changed";
    Delay(5);
    EXPECT_EQ(seen.size(), 1u) << "no change, no interrupt";
  }
}
