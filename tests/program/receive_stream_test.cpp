// The receive stream decoder on the test host: the controller's bytes arrive on COM1, the
// decoder routes them and decodes the status reports into the mode, the link state, the
// signals and the partner's call.
#include <gtest/gtest.h>

#include <string>

#include "config/settings.h"
#include "core/main_loop.h"
#include "core/startup.h"
#include "files/logbook.h"
#include "host/test/keys.h"
#include "host/test/scripted_peer.h"
#include "host/test/test_host.h"
#include "link/command_channel.h"
#include "link/controller.h"
#include "pc/keyboard.h"
#include "link/receive_stream.h"
#include "link/serial_port.h"
#include "operation/mode_commands.h"
#include "pc/clock.h"
#include "screen/status_line.h"
#include "screen/text_windows.h"
#include "screen/video.h"

namespace koba {
namespace {

using testhost::ScriptedPeer;
using testhost::TestHost;

// Status bytes: link code in bits 6-4, transmitting in bit 3, protocol state in bits 2-0.
std::string Status(uint8_t b) { return std::string(1, ptc::StatusRequest) + static_cast<char>(b); }

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.AttachPeer(1, peer);
    host.Attach();
    DetectVideo();
    ChooseColourSet();
    DefaultSettings();
    DrawLayout();
    OpenPort(1, 9600, 8, 'n', 1, 'S');
    // As after a set-up and a first standby report.
    PtcReady = true;
    FirmwareDigit = 2;
    OpMode = 'P';
    StandbyMode = 'P';
    LinkState = 'S';
    LastStatusText = "  STB   ";
    RttyBaud = 45;
  }

  // The controller sends bytes; once they are in, one round of the decoder runs.
  void Receive(const std::string& bytes) {
    peer.SendAt(host.NowMs(), bytes);
    pc::Delay(static_cast<unsigned>(bytes.size() * 2 + 5));
    ProcessReceived();
  }
  // The receive window's current row from column 2 on.
  std::string RxLine(int length) { return host.Text(2, RxRow, length); }

  TestHost host;
  ScriptedPeer peer;
};

TEST(BinaryText, EightDigitsMostSignificantFirst) {
  struct Case {
    uint8_t b;
    const char* text;
  } cases[] = {{0x00, "00000000"}, {0x20, "00100000"}, {0x18, "00011000"},
               {0x81, "10000001"}, {0xFF, "11111111"}, {0x0D, "00001101"}};
  for (const auto& c : cases) EXPECT_EQ(BinaryText(c.b), c.text) << int(c.b);
}

TEST_F(StreamTest, StatusReportsSetModeAndLinkState) {
  struct Case {
    const char* what;
    char mode, state;  // before
    bool unproto200;
    uint16_t rtty_baud;
    uint8_t status;
    char want_mode, want_state;
    bool want_temp_amtor, want_word_out, want_transmitting;
    const char* link_text;
    const char* protocol_text;
  } cases[] = {
      {"PACTOR link while AMTOR", 'A', 'S', false, 45, 0x20, 'P', 'K', false, false, false,
       "CONNECT ", "ERROR"},
      {"AMTOR link, transmitting", 'P', 'S', false, 45, 0x18, 'A', 'K', true, true, true,
       "CONNECT ", "ERROR"},
      {"the same AMTOR link again after a new set-up", 'P', ' ', false, 45, 0x18, 'A', 'K', true,
       true, true, "CONNECT ", "ERROR"},
      {"standby while calling", 'P', 'C', false, 45, 0x0B, 'P', 'C', false, false, true,
       "CALLING ", "IDLE "},
      {"code 111 is standby too", 'P', 'K', false, 45, 0x73, 'P', 'S', false, false, false,
       "  STB   ", "IDLE "},
      {"FEC reception", 'P', 'S', false, 45, 0x32, 'A', 'S', true, false, false, "  FEC   ",
       "TRAF "},
      {"FEC while sending", 'A', 'U', false, 45, 0x3A, 'A', 'U', false, false, true,
       "  FEC   ", "TRAF "},
      {"unproto 100", 'P', 'U', false, 45, 0x49, 'P', 'U', false, false, true, "Unpro(L)",
       "REQU "},
      {"unproto 200", 'P', 'U', true, 45, 0x4C, 'P', 'U', false, false, true, "Unpro(H)",
       "OVER "},
      {"RTTY receiving", 'B', 'U', false, 45, 0x56, 'B', 'S', false, false, false, "  45    ",
       "SYNC "},
      {"RTTY sending", 'B', 'U', false, 110, 0x5F, 'B', 'U', false, false, true, "  110   ",
       "IGNOR"},
      {"listen", 'P', 'S', false, 45, 0x62, 'P', 'L', false, false, false, " LISTEN ",
       "TRAF "},
      {"bit 7 is not used", 'P', 'S', false, 45, 0xE2, 'P', 'L', false, false, false,
       " LISTEN ", "TRAF "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    OpMode = c.mode;
    LinkState = c.state;
    Unproto200 = c.unproto200;
    RttyBaud = c.rtty_baud;
    TempAmtor = false;
    WordOut = false;
    LastStatusText = "";
    Settings.SignalKind = 'm';
    Receive(Status(c.status));
    EXPECT_EQ(StatusBits, BinaryText(c.status));
    EXPECT_EQ(LastStatusText, c.link_text);
    EXPECT_EQ(OpMode, c.want_mode);
    EXPECT_EQ(TempAmtor, c.want_temp_amtor);
    EXPECT_EQ(WordOut, c.want_word_out);
    EXPECT_EQ(Transmitting, c.want_transmitting);
    EXPECT_EQ(ProtocolStateText(), c.protocol_text);
    EXPECT_EQ(LinkState, c.want_state);
  }
}

TEST_F(StreamTest, StandbyWhileCallingKeepsCallingUntilTransmissionStops) {
  LinkState = 'C';
  Receive(Status(0x08));  // standby code, transmitting: the call goes on
  EXPECT_EQ(LinkState, 'C');
  EXPECT_EQ(LastStatusText, "CALLING ");
  EXPECT_EQ(host.Text(19, LastRow, 8), "CALLING ");
  Receive(Status(0x00));  // not transmitting any more: the status line returns to standby
  EXPECT_EQ(LinkState, 'S');
}

// A call in AMTOR after an AMTOR link or FEC: the standby report returns the mode, and the
// call goes on.
TEST_F(StreamTest, StandbyWhileCallingWithTempAmtorKeepsCalling) {
  Receive(Status(0x18));
  ASSERT_TRUE(TempAmtor);
  StandbyMode = 'P';
  LinkState = 'C';
  Receive(Status(0x08));
  EXPECT_EQ(LinkState, 'C');
  EXPECT_EQ(OpMode, 'P');
  EXPECT_FALSE(TempAmtor);
}

// The standby flush takes the leftovers of what has just ended, once, on the change into
// standby; while standby goes on, what the controller says after a report is kept.
TEST_F(StreamTest, StandbyReportFlushesOnlyOnTheChangeIntoStandby) {
  struct Case {
    const char* what;
    uint8_t before;  // the report before
    char state;      // LinkState when the standby report comes
    uint8_t report;  // the standby report: code 000 or 111
    bool kept;
  } cases[] = {
      {"standby goes on", 0x03, 'S', 0x03, true},
      {"code 111 after 000 is standby still", 0x03, 'S', 0x73, true},
      {"after a link", 0x22, 'K', 0x03, false},
      {"after a link ended by the operator", 0x22, 'S', 0x03, false},
      {"after listen", 0x63, 'L', 0x03, false},
      {"after unproto", 0x4B, 'U', 0x03, false},
      {"after FEC reception", 0x32, 'S', 0x03, false},
      {"a new set-up", 0x03, ' ', 0x03, false},
      {"while calling", 0x73, 'C', 0x0B, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReceiveWindow();
    Receive(Status(c.before));
    LinkState = c.state;
    const uint8_t row = RxRow;
    Receive(Status(c.report) + "\x02" "kept");
    ProcessReceived();
    EXPECT_EQ(host.Text(2, row, 4), c.kept ? "kept" : "    ");
    EXPECT_EQ(InputCount(), 0);
  }
}

TEST_F(StreamTest, AmtorLinkThenStandbyReturnsToStandbyModeAfterPauseAndFlush) {
  // The same standby report after a PACTOR link and after an AMTOR link: the AMTOR one
  // costs one more flush pause and one more flush.
  uint64_t took[2];
  const uint8_t links[2] = {0x20, 0x18};
  for (int i = 0; i < 2; ++i) {
    Receive(Status(links[i]));
    EXPECT_EQ(LinkState, 'K');
    const uint64_t start = host.NowMs();
    Receive(Status(0x03));
    took[i] = host.NowMs() - start;
    EXPECT_EQ(LinkState, 'S');
    EXPECT_EQ(OpMode, StandbyMode);
    EXPECT_FALSE(TempAmtor);
  }
  EXPECT_EQ(took[1] - took[0], FlushPause + FlushPause + Settings.CharDelay);
}

TEST_F(StreamTest, StandbyReportClosesABegunLogLine) {
  Receive(Status(0x22));
  PartnerCall = "DL1ABC";
  LogInfo = "NICE QSO";
  LogLineBegun = true;
  Receive(Status(0x03));
  EXPECT_FALSE(LogLineBegun);
  EXPECT_EQ(PartnerCall, "");
  EXPECT_EQ(LogInfo, "");

  PartnerCall = "DL2XYZ";  // no line begun (disk logbook off): the call stays
  Receive(Status(0x22));
  Receive(Status(0x03));
  EXPECT_EQ(PartnerCall, "DL2XYZ");
}

TEST_F(StreamTest, StatusByteLineEndsGoThroughTheCommandChannel) {
  // 0Ah is read as 00h: a standby report.
  Receive(Status(0x22));
  ASSERT_EQ(LinkState, 'K');
  Receive(Status(0x0A));
  EXPECT_EQ(StatusBits, "00000000");
  EXPECT_EQ(LinkState, 'S');

  // 0Dh brings an LF, which the next round shows as text.
  LinkState = 'C';
  ClearReceiveWindow();
  Receive("\x02" "abc");
  const uint8_t col = RxCol, row = RxRow;
  Receive(Status(0x0D));
  EXPECT_EQ(StatusBits, "00001101");
  EXPECT_TRUE(CharReady());
  CurrentAttr = static_cast<uint8_t>(ReceiveAttr);  // the received stretch goes on
  ProcessReceived();
  EXPECT_EQ(RxRow, row + 1);
  EXPECT_EQ(RxCol, col) << "a line feed alone keeps the column";
}

TEST_F(StreamTest, StatusRequestAnswerEndsTheRound) {
  Receive(Status(0x63) + "\x02xyz");  // listening: no flush after the report
  EXPECT_EQ(InputCount(), 4);
  ProcessReceived();
  EXPECT_EQ(InputCount(), 0);
  EXPECT_EQ(RxLine(3), "xyz");
}

// A status report comes in the middle of a stream: the text after it, with no new marker,
// still belongs to that stream and is not dropped for the status line's attribute.
TEST_F(StreamTest, TextAfterAStatusReportStaysInItsStream) {
  Receive("\x02" "before ");
  Receive(Status(0x23));  // connected, receiving: no flush
  ASSERT_EQ(LinkState, 'K');
  const uint8_t col = RxCol, row = RxRow;
  Receive("after");
  EXPECT_EQ(host.Text(col, row, 5), "after");
  EXPECT_EQ(host.Attr(col, row), ReceiveAttr & 0xFF);
}

TEST_F(StreamTest, ByteClassesAndMarkers) {
  struct Case {
    const char* what;
    char mode, state;
    bool upper;
    std::string bytes;
    std::string shown;    // in the receive window from the start of its row
    uint16_t SettingsRecord::*attr;  // of the first shown cell
  };
  using S = SettingsRecord;
  const Case cases[] = {
      {"received text", 'P', 'S', false, "\x02Hello", "Hello", &S::ReceiveAttr},
      {"delayed text", 'P', 'S', false, "\x03late", "late", &S::DelayedAttr},
      {"ignored control codes", 'P', 'S', false,
       std::string("\x02" "a\x00\x04\x06\x07\x0B\x0C\x0E\x1D\x1F" "b", 12), "ab ", &S::ReceiveAttr},
      {"codes 80h-FFh are text", 'P', 'S', false, "\x02\xB0\xFF", "\xB0\xFF", &S::ReceiveAttr},
      {"PACTOR backspace", 'P', 'S', false, "\x02" "ab\x08" "cd", "acd ", &S::ReceiveAttr},
      {"upper case in AMTOR", 'A', 'S', true, "\x02" "cq de x1", "CQ DE X1", &S::ReceiveAttr},
      {"upper case only in AMTOR", 'P', 'S', true, "\x02" "cq", "cq", &S::ReceiveAttr},
      {"unmarked text while sending is delayed", 'P', 'U', false, "own", "own", &S::DelayedAttr},
      {"unmarked text while listening is received", 'P', 'L', false, "abc", "abc",
       &S::ReceiveAttr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReceiveWindow();
    CurrentAttr = 0;
    OpMode = c.mode;
    LinkState = c.state;
    UpperCaseAmtor = c.upper;
    const uint8_t col = RxCol, row = RxRow;
    Receive(c.bytes);
    EXPECT_EQ(host.Text(col, row, static_cast<int>(c.shown.size())), c.shown);
    EXPECT_EQ(host.Attr(col, row), Settings.*c.attr & 0xFF);
    EXPECT_EQ(InputCount(), 0);
  }
}

TEST_F(StreamTest, OwnTextGoesToTheTransmitWindow) {
  const uint8_t col = TxCol, row = TxRow;
  Receive("\x01" "sent");
  EXPECT_EQ(StreamAttr, TransmitAttr & 0xFF);
  EXPECT_EQ(host.Text(col, row, 4), "sent");
  Receive("\x02" "got");
  EXPECT_EQ(StreamAttr, ReceiveAttr & 0xFF);
  EXPECT_EQ(RxLine(3), "got");
}

TEST_F(StreamTest, TrafficMarkWhileConnected) {
  Receive(Status(0x23));
  ASSERT_EQ(LinkState, 'K');
  WriteAt(35, LastRow, 0x07, "xxxxxx");
  Receive("\x02" "a");
  EXPECT_EQ(host.Text(35, LastRow, 6), " TRAF ");
  EXPECT_EQ(host.Attr(35, LastRow), Status1Attr & 0xFF);
}

TEST_F(StreamTest, AmtorBackspaceIsDroppedAndEndsTheRound) {
  OpMode = 'A';
  Receive("\x02" "ab\x08" "cd");
  EXPECT_EQ(RxLine(3), "ab ");
  EXPECT_EQ(InputCount(), 2) << "the rest waits for the next round";
  ProcessReceived();
  EXPECT_EQ(RxLine(5), "abcd ");
}

TEST_F(StreamTest, AmtorListenErrorSendsChangeOverAndMarksTheNextCharacter) {
  for (char mode : {'A', 'P'}) {
    SCOPED_TRACE(mode);
    ClearReceiveWindow();
    OpMode = mode;
    AmtorErrorMark = false;
    host.ClearWire();
    Receive(Status(0x60));  // listening, protocol state ERROR; the status line is drawn
    ASSERT_EQ(LinkState, 'L');
    const bool amtor = mode == 'A';
    EXPECT_EQ(AmtorErrorMark, amtor);
    EXPECT_EQ(host.Sent(1), amtor ? "\x19" : "");
    DrawStatusLine();
    EXPECT_EQ(host.Sent(1), amtor ? "\x19\x19" : "") << "at every drawing of the status line";
    Receive("\x02" "xyz");
    EXPECT_EQ(RxLine(3), amtor ? "_yz" : "xyz");
    EXPECT_FALSE(AmtorErrorMark);
  }
}

TEST_F(StreamTest, ConnectLineSetsPartnerCallInPactorOnly) {
  struct Case {
    char mode;
    std::string line;
    std::string call;
  } cases[] = {
      {'P', "*** CONNECTED TO DL1ABC\r\n", "DL1ABC"},
      {'P', "*** CONNECTED TO DL1ABCDEFGHIJ\r\n", "DL1ABCDEFG"},
      {'P', "*** CONNECTED TO \r\n", ""},
      {'P', "*** DISCONNECTED\r\n", "OLD"},
      {'A', "*** CONNECTED TO DL1ABC\r\n", "OLD"},
      {'B', "*** CONNECTED TO DL1ABC\r\n", "OLD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode + c.line);
    ClearReceiveWindow();
    OpMode = c.mode;
    PartnerCall = "OLD";
    const uint8_t col = RxCol, row = RxRow;
    Receive("\x02" + c.line);
    EXPECT_EQ(PartnerCall, c.call);
    const std::string shown = c.line.substr(0, c.line.size() - 2);
    EXPECT_EQ(host.Text(col, row, static_cast<int>(shown.size())), shown) << "shown in any mode";
    EXPECT_EQ(InputCount(), 0);
  }
}

// The partner's first words can follow the connect line at once: they are shown, but the call
// ends with the line.
TEST_F(StreamTest, ConnectLineEndsAtItsCr) {
  OpMode = 'P';
  Receive("\x02" "*** CONNECTED TO OE3KLM\rHELLO DE OE3KLM\r");
  EXPECT_EQ(PartnerCall, "OE3KLM");
  EXPECT_EQ(host.Text(2, RxRow - 1, 5), "HELLO") << "the text after the line is still shown";
}

// What follows the connect line goes through the decoder as anywhere else: the answer to a
// poll right behind it is a status report, and a marker sets the stream of the text after it.
TEST_F(StreamTest, StatusAndMarkersAroundTheConnectLineAreHandled) {
  ClearReceiveWindow();
  const uint8_t row = RxRow;
  Receive("\x02" "*** CONNECTED TO DK5XY\r" + Status(0x22) + "\x01" "own");
  EXPECT_EQ(PartnerCall, "DK5XY");
  EXPECT_EQ(LinkState, 'K') << "the status reply was read as a status";
  EXPECT_EQ(host.Text(2, row, 22), "*** CONNECTED TO DK5XY");
  const uint8_t col = TxCol, tx_row = TxRow;
  ProcessReceived();
  EXPECT_EQ(host.Text(col, tx_row, 3), "own") << "own text after its marker";

  // Inside the line too: a marker and a poll's answer do not end it or become part of it.
  PartnerCall.clear();
  Receive("\x02" "*** CONNECTED" + Status(0x22) + " TO \x02OE3KLM\r");
  ProcessReceived();
  EXPECT_EQ(PartnerCall, "OE3KLM");
}

TEST_F(StreamTest, WruAndDollarAnswerBack) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* auto_answer;
    char mode;
    bool answers;
  } cases[] = {
      {"$ in PACTOR", "\x02$", "ON", 'P', true},
      {"WRU in AMTOR", "\x02\x05", "ON", 'A', true},
      {"not in RTTY", "\x02$", "ON", 'B', false},
      {"answer-back off", "\x02$", "OFF", 'P', false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ClearReceiveWindow();
    Settings.AutoAnswerBack = c.auto_answer;
    Settings.MyCall = "DL1ABC";
    Settings.MySelCall = "DLAB";
    OpMode = c.mode;
    host.ClearWire();
    const uint8_t col = RxCol, row = RxRow;
    Receive(c.bytes);
    EXPECT_EQ(host.Sent(1), c.answers ? "QRA DL1ABC DLAB\r" : "");
    EXPECT_EQ(host.Char(col, row), static_cast<uint8_t>(c.bytes[1])) << "the request is shown";
  }
}

TEST_F(StreamTest, AnswerBackWhileConnectedHandsOverTheTransmission) {
  Settings.AutoAnswerBack = "ON";
  Receive(Status(0x22));
  host.ClearWire();
  Receive("\x02$");
  const std::string sent = host.Sent(1);
  ASSERT_EQ(sent.substr(0, 15), "QRA Hello User\r");
  EXPECT_NE(sent.find(ptc::ChangeOver, 15), std::string::npos);
}

TEST_F(StreamTest, SignalOnChangeOfLinkStateByKind) {
  struct Case {
    char kind;
    size_t tones;  // for the change from standby to listen
    const char* remembered;
  } cases[] = {
      {'m', 4, " LISTEN "},  // PSPP
      {'b', 1, " LISTEN "},
      {'n', 0, "  STB   "},  // nothing played, nothing remembered
      {' ', 0, " LISTEN "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    Settings.SignalKind = c.kind;
    LinkState = 'S';
    LastStatusText = "  STB   ";
    const size_t before = host.Tones().size();
    Receive(Status(0x63));
    EXPECT_EQ(host.Tones().size() - before, c.tones);
    for (size_t i = before; i < host.Tones().size(); ++i)
      EXPECT_EQ(host.Tones()[i].hz, Settings.SignalFrequency);
    if (c.kind == 'b') {
      EXPECT_EQ(host.Tones().back().length_ms, 50u);
    }
    EXPECT_EQ(LastStatusText, c.remembered);
    Receive(Status(0x63));
    EXPECT_EQ(host.Tones().size() - before, c.tones) << "no signal for an unchanged state";
  }
}

TEST_F(StreamTest, SignalKindNoneThenMorsePlaysForAnUnchangedState) {
  Settings.SignalKind = 'n';
  Receive(Status(0x63));
  EXPECT_TRUE(host.Tones().empty());
  Settings.SignalKind = 'm';
  Receive(Status(0x63));
  EXPECT_EQ(host.Tones().size(), 4u) << "the listen signal, late";
}

TEST_F(StreamTest, PhasingWhileConnectedOnlyAndClearedByStandby) {
  Receive(Status(0x25));
  ASSERT_EQ(LinkState, 'K');
  ProtocolStateText();
  EXPECT_TRUE(Phasing);
  Receive(Status(0x03));
  EXPECT_FALSE(Phasing);
  Receive(Status(0x65));  // listening: no phasing
  Phasing = false;
  ProtocolStateText();
  EXPECT_FALSE(Phasing);
}

TEST_F(StreamTest, DumbTerminalKeepsTheLastStatusBitsAndCollectsTheConnectLine) {
  Receive(Status(0x22));
  DumbTerminal = true;
  TerminalText.clear();
  Receive(Status(0x62));
  EXPECT_EQ(StatusBits, "01100010");
  EXPECT_EQ(LinkBits, "010") << "bits of the report before dumb terminal mode";
  EXPECT_EQ(LinkState, 'K');
  Receive("*ENTER TEXT FOR DL1ABC\r\n");
  EXPECT_EQ(TerminalText, "ENTER TEXT FOR DL1ABC\r") << "the line up to its end";
}

uint8_t AttrByte(uint16_t attr) { return static_cast<uint8_t>(attr & 0xFF); }

// The designed pacing of what the controller sends: a character delay before each byte the
// decoder takes (the LF after a CR too), the bytes of a connect line no differently, and for a
// status report the pause before its byte and a character delay after it; a controller page
// takes the line delay after each CR and the character delay after every other byte, and ends
// after half a second without a byte.
TEST_F(StreamTest, EachByteTakesItsDesignedDelay) {
  Settings.CharDelay = 7;
  Settings.LineDelay = 30;
  FlushPause = 50;
  struct Case {
    const char* name;
    std::string bytes;
    void (*read)();
    uint64_t ms;
  } cases[] = {
      {"Text", "abc", ProcessReceived, 3 * 7},
      {"LineEnd", "ab\r", ProcessReceived, 4 * 7},
      {"ConnectLine", "*CONNECTED TO DL1ABC\r", ProcessReceived, 22 * 7},
      {"StatusReport", Status(0x03), ProcessReceived, 7 + 50 + 7},
      {"ControllerPage", "ab\rc", ShowControllerPage, 4 * 7 + 30 + 500},
  };
  for (const Case& c : cases) {
    peer.SendAt(host.NowMs(), c.bytes);
    pc::Delay(static_cast<unsigned>(c.bytes.size() * 2 + 5));
    const uint64_t from = pc::Millis();
    c.read();
    EXPECT_EQ(pc::Millis() - from, c.ms) << c.name;
    EXPECT_FALSE(CharReady()) << c.name;
  }
}

// A status report paces its reader with a character delay before the 1Eh, the flush pause and a
// character delay after the status byte; a key ends the pause (one that came during the first
// delay ends it as it begins) and is left for the main loop. The report is read the same
// whether its status byte came with the 1Eh or only during the pause.
TEST_F(StreamTest, AKeyEndsTheStatusReportsPause) {
  Settings.CharDelay = 7;
  FlushPause = 50;
  struct Case {
    const char* name;
    int key_after_ms;       // after the round begins; -1: no key
    int status_after_ms;    // when the status byte comes after the 1Eh
    uint64_t ms;
  } cases[] = {
      {"NoKey", -1, 0, 7 + 50 + 7},
      {"KeyDuringTheFirstDelay", 3, 0, 7 + 7},
      {"KeyDuringThePause", 30, 0, 30 + 7},
      {"KeyAfterThePause", 60, 0, 7 + 50 + 7},
      {"StatusByteDuringThePause", -1, 20, 7 + 50 + 7},
      {"StatusByteLateAndAKey", 30, 20, 30 + 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t sent = host.NowMs();
    peer.SendAt(sent, std::string(1, ptc::StatusRequest));
    peer.SendAt(sent + static_cast<uint64_t>(c.status_after_ms), "\x03");
    pc::Delay(5);
    const uint64_t from = pc::Millis();
    if (c.key_after_ms >= 0) host.PressAt(from + static_cast<uint64_t>(c.key_after_ms), testhost::keys::Char('k'));
    ProcessReceived();
    EXPECT_EQ(pc::Millis() - from, c.ms);
    EXPECT_EQ(StatusBits, "00000011");
    EXPECT_FALSE(CharReady());
    if (c.key_after_ms >= 0 && static_cast<uint64_t>(c.key_after_ms) < c.ms) {
      ASSERT_TRUE(pc::KeyPressed()) << "the key is left for the main loop";
      EXPECT_EQ(pc::ReadKey(), 'k');
    }
    pc::Delay(100);
    while (pc::KeyPressed()) pc::ReadKey();
  }
}

// The attribute a round of the decoder starts with, before any marker: the received text's in
// dumb terminal mode (unless the last key was Esc), before the controller has answered and while
// listening; delayed text with firmware below 2 in an AMTOR or RTTY link or broadcast, and always
// while sending unproto; otherwise the attribute stays.
TEST_F(StreamTest, TheAttributeARoundStartsWith) {
  struct Case {
    const char* name;
    int16_t firmware;
    char mode, state;
    bool dumb, ready;
    uint8_t key;
    char expected;  // 'R' received, 'D' delayed, 'T' unchanged (transmit)
  } cases[] = {
      {"AmtorLinkOldFirmware", 1, 'A', 'K', false, true, 'a', 'D'},
      {"RttyBroadcastOldFirmware", 1, 'B', 'U', false, true, 'a', 'D'},
      {"AmtorStandbyOldFirmware", 1, 'A', 'S', false, true, 'a', 'T'},
      {"AmtorLinkFirmware2", 2, 'A', 'K', false, true, 'a', 'T'},
      {"PactorLinkOldFirmware", 1, 'P', 'K', false, true, 'a', 'T'},
      {"PactorUnprotoFirmware2", 2, 'P', 'U', false, true, 'a', 'D'},
      {"DumbTerminal", 2, 'P', 'S', true, true, 'a', 'R'},
      {"DumbTerminalAfterEsc", 2, 'P', 'S', true, true, 0x1B, 'T'},
      {"BeforeTheControllerAnswered", 2, 'P', 'S', false, false, 'a', 'R'},
      {"Listening", 2, 'P', 'L', false, true, 'a', 'R'},
  };
  for (const Case& c : cases) {
    FirmwareDigit = c.firmware;
    OpMode = c.mode;
    LinkState = c.state;
    DumbTerminal = c.dumb;
    PtcReady = c.ready;
    KeyChar = c.key;
    StreamAttr = CurrentAttr = AttrByte(TransmitAttr);
    Receive("x");
    const uint8_t expected = c.expected == 'R'   ? AttrByte(ReceiveAttr)
                             : c.expected == 'D' ? AttrByte(DelayedAttr)
                                                 : AttrByte(TransmitAttr);
    EXPECT_EQ(CurrentAttr, expected) << c.name;
  }
}

// " TRAF " on the status line marks text received in a link, but not in dumb terminal mode nor
// while a file is sent.
TEST_F(StreamTest, TrafficNoticeOnlyInALinkOutsideDumbTerminalAndFileSending) {
  struct Case {
    const char* name;
    char state;
    bool dumb, sending;
    bool shown;
  } cases[] = {
      {"Link", 'K', false, false, true},
      {"DumbTerminal", 'K', true, false, false},
      {"FileSending", 'K', false, true, false},
      {"Standby", 'S', false, false, false},
      {"Listening", 'L', false, false, false},
  };
  for (const Case& c : cases) {
    LinkState = c.state;
    DumbTerminal = c.dumb;
    FileSending = c.sending;
    WriteAt(35, LastRow, 0x07, "xxxxxx");
    Receive("a");
    EXPECT_EQ(host.Text(35, LastRow, 6) == " TRAF ", c.shown) << c.name;
    if (c.shown) {
      EXPECT_EQ(host.Attr(35, LastRow), AttrByte(Status1Attr)) << c.name;
    }
  }
  FileSending = false;
  DumbTerminal = false;
}

}  // namespace
}  // namespace koba
