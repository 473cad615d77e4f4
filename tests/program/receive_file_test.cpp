// The receive file: the name prompt and the append question, the bytes that reach the file,
// a full disk, and every ending of the program leaving what was received on disk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "core/startup.h"
#include "files/receive_file.h"
#include "host/test/keys.h"
#include "pc/machine.h"
#include "program/core_fixture.h"
#include "program/files_fixture.h"
#include "screen/status_line.h"

namespace {

using filestest::FilesTest;
using testhost::RunResult;
namespace keys = testhost::keys;

void Write(const std::string& bytes) {
  for (char c : bytes) koba::WriteReceiveFile(static_cast<uint8_t>(c));
}

class ReceiveFileTest : public FilesTest {};

TEST_F(ReceiveFileTest, ReturnOrEscAtThePromptOpensNothingAndRestoresTheScreen) {
  for (const char* answer : {"\r", "QSO\x1B"}) {
    SCOPED_TRACE(testhost::Visible(answer));
    std::string before, prompt;
    RunOnLayout([&] {
      koba::DrawStatusLine();
      koba::GotoColRow(5, 20);
      before = host.ScreenText();
      host.At(host.NowMs() + 10, [&] { prompt = host.RowText(11); });
      host.TypeAt(host.NowMs() + 20, answer);
      koba::OpenReceiveFile();
    });
    EXPECT_NE(prompt.find("Name of receive file (Return = None):"), std::string::npos) << prompt;
    EXPECT_FALSE(koba::ReceiveFileIsOpen);
    EXPECT_EQ(host.ScreenText(), before);
    EXPECT_EQ(host.CursorCol(), 5);
    EXPECT_EQ(host.CursorRow(), 20);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(host.ReadFile("QSO"));
  }
}

TEST_F(ReceiveFileTest, NameIsTakenAsTypedAndMayBeAPath) {
  host.MakeDir("logs");
  host.Type("logs/Qso.Txt\r");
  RunOnLayout([] {
    koba::OpenReceiveFile();
    Write("GM\r\n");
  });
  EXPECT_TRUE(koba::ReceiveFileIsOpen);
  EXPECT_TRUE(messages.count("Receive file opened!  END with ALT-F !!"));
  EXPECT_NE(host.RowText(25).find("   Receive file OPEN   "), std::string::npos);
  EXPECT_EQ(host.ReadFile("logs/Qso.Txt"), "GM\r\n");
}

TEST_F(ReceiveFileTest, NameInAMissingDirectoryCannotBeOpened) {
  host.Type("nowhere/QSO.TXT\r");
  RunOnLayout([] { koba::OpenReceiveFile(); });
  EXPECT_FALSE(koba::ReceiveFileIsOpen);
  EXPECT_TRUE(messages.count("Error: Receive file cannot be opened !"));
  EXPECT_EQ(host.PosixFs().OpenCount(), 0);
}

// Received AB, a backspace, then C: the file holds AC. A backspace never goes back before where
// this opening began to write, so an appended file keeps its old contents; five backspaces
// then X leave X, and the file ends after it when it is closed. A file that exists
// but cannot be read (write-only) is asked about too, never emptied unasked: N makes it anew,
// Y cannot append to it and says so.
TEST_F(ReceiveFileTest, AnExistingFileIsAppendedToOnYAndReplacedOtherwise) {
  struct Case {
    pc::KeyEvent answer;
    const char* file;
    bool unreadable = false;  // the cases that have it come last
    bool opens = true;
  } cases[] = {{keys::Char('y'), "OLD\r\nX"},
               {keys::Char('Y'), "OLD\r\nX"},
               {keys::Char('n'), "X"},
               {keys::kEsc, "X"},
               {keys::F(1), "X"},
               {keys::Char('n'), "X", true},
               {keys::Char('y'), "OLD\r\n", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.answer.ch) * 256 + c.answer.scan + (c.unreadable ? 100000 : 0));
    messages.clear();
    host.WriteFile("QSO.TXT", "OLD\r\n");
    if (c.unreadable) host.MakeUnreadable("QSO.TXT");
    std::string question;
    host.Type("QSO.TXT\r");
    RunOnLayout([&] {
      host.At(host.NowMs() + 10, [&] { question = host.RowText(13); });
      host.PressAt(host.NowMs() + 20, c.answer);
      koba::OpenReceiveFile();
      EXPECT_EQ(koba::ReceiveFileIsOpen, c.opens);
      Write("AB\bC");  // AC
      Write("\b\b\b\b\bX");
      koba::ReleaseReceiveFile();
    });
    EXPECT_EQ(question.substr(11, 47), "**** File exist already. Append to file ? (y/n)");
    EXPECT_EQ(host.ReadFile("QSO.TXT"), c.file);
    EXPECT_EQ(messages.count("Error: Receive file cannot be opened !"), c.opens ? 0u : 1u);
    EXPECT_EQ(host.KeysWaiting(), 0u) << "the whole key is taken";
  }
}

TEST_F(ReceiveFileTest, BytesReachTheFileAsReceivedButCtrlZAndBackspaces) {
  // `file` while it is open, `closed` once the operator has closed it: it then ends at the
  // write position, as the screen shows the text.
  struct Case {
    const char* what;
    std::string received, file, closed;
  } cases[] = {
      {"a backspace replaces the byte before", "AB\bC", "AC", "AC"},
      {"a first backspace writes nothing", "\b", "", ""},
      {"Ctrl-Z never", "A\x1A" "B\x1A", "AB", "AB"},
      {"controls, CR, LF and NUL as they come", std::string("A\r\n\x05\0\t", 6),
       std::string("A\r\n\x05\0\t", 6), std::string("A\r\n\x05\0\t", 6)},
      {"backspaces at the end: shorter only when closed", "ABC\b\b", "ABC", "A"},
      {"backspaces, then fewer bytes", "ABCD\b\b\bX", "AXCD", "AX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.PosixFs().Erase("RX");
    host.Type("RX\r");
    RunOnLayout([&] {
      koba::OpenReceiveFile();
      Write(c.received);
      // What was written is in the file before the file is closed.
      EXPECT_EQ(host.ReadFile("RX"), c.file);
      koba::CloseReceiveFile();
    });
    EXPECT_EQ(host.ReadFile("RX"), c.closed);
  }
}

TEST_F(ReceiveFileTest, AFullDiskIsReportedAndClosesTheFile) {
  host.Type("RX\r");
  RunOnLayout([&] {
    koba::OpenReceiveFile();
    host.FillDiskAfter(2);
    Write("ABCD");
    Write("EF");
  });
  EXPECT_TRUE(messages.count("ERROR: Writing in the receive file!!"));
  EXPECT_TRUE(messages.count("Receive file is closed!!"));
  EXPECT_FALSE(koba::ReceiveFileIsOpen);
  EXPECT_EQ(host.RowText(25).find("Receive file OPEN"), std::string::npos);
  EXPECT_EQ(host.ReadFile("RX"), "AB");
  EXPECT_EQ(host.PosixFs().OpenCount(), 0);
}

// --- the whole program

// Text arrives while the program ends: whatever the ending, every byte the receive window showed
// is in the file, and the file is closed.
TEST(ReceiveFileRun, EveryEndingLeavesWhatWasReceivedOnDisk) {
  const uint64_t end_ms = 19000;
  struct Case {
    const char* what;
    std::function<void(testhost::TestHost&)> end;
  } cases[] = {
      {"SIGTERM", [&](testhost::TestHost& h) { h.RequestEndAt(end_ms); }},
      {"Alt-X Y", [&](testhost::TestHost& h) {
         h.PressAt(end_ms, keys::Alt('x'));
         h.PressAt(end_ms + 10, keys::Char('y'));
       }},
      {"Alt-X Alt-X", [&](testhost::TestHost& h) {
         h.PressAt(end_ms, keys::Alt('x'));
         h.PressAt(end_ms + 10, keys::Alt('x'));
       }},
      {"run-time error", [&](testhost::TestHost& h) {
         h.At(end_ms, [] { pc::RunTimeError(204, "0001:02A0"); });
       }},
  };
  std::string sent;
  for (int i = 0; i < 40; ++i) sent += "LINE " + std::to_string(10 + i) + " OF THE QSO TEXT\r";
  std::string shown;  // as the decoder shows it: an LF after every CR
  for (char c : sent) shown += c == '\r' ? std::string("\r\n") : std::string(1, c);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testhost::TestHost host;
    coretest::CorePeer peer;
    peer.status = [](uint64_t) { return coretest::kConnectedTraf; };  // in a QSO
    host.AttachPeer(1, peer);
    host.PressAt(11000, keys::Alt('f'));
    host.TypeAt(11100, "QSO.TXT\r");
    peer.SendAt(16000, "\x02" + sent);
    c.end(host);
    host.StopAt(60000);
    RunResult r = host.Run([] { koba::ProgramRun(); });
    ASSERT_NE(r.end, RunResult::End::kStopped) << r.Describe();
    auto file = host.ReadFile("QSO.TXT");
    ASSERT_TRUE(file);
    EXPECT_EQ(shown.compare(0, file->size(), *file), 0) << *file;
    EXPECT_GE(file->size(), 5 * 27u) << "lines received before the end";
    EXPECT_EQ(host.PosixFs().OpenCount(), 0);
    EXPECT_FALSE(koba::ReceiveFileIsOpen);
  }
}

// The waits of these commands end in order on an end request, with the receive file closed.
TEST(ReceiveFileRun, AnEndRequestEndsThePromptsAndTheViewer) {
  struct Case {
    const char* what;
    std::vector<pc::KeyEvent> keys;
  } cases[] = {
      {"at the name prompt", {keys::Alt('f'), keys::Char('Q')}},
      {"at the append question", {keys::Alt('f'), keys::Char('O'), keys::Char('L'),
                                  keys::Char('D'), keys::kEnter}},
      {"in the viewer", {keys::Alt('f'), keys::Char('R'), keys::Char('X'), keys::kEnter,
                         keys::Alt('b'), keys::kUp}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testhost::TestHost host;
    coretest::CorePeer peer;
    peer.status = [](uint64_t) { return coretest::kConnectedTraf; };
    host.AttachPeer(1, peer);
    host.WriteFile("OLD", "KEEP");
    peer.SendAt(11000, "\x02" "GM OM\r");
    uint64_t at = 12000;
    for (const auto& key : c.keys) host.PressAt(at += 100, key);
    host.RequestEndAt(18000);
    host.StopAt(60000);
    int code = -1;
    RunResult r = host.Run([&] { code = koba::ProgramRun(); });
    ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
    EXPECT_EQ(code, 0);
    EXPECT_LT(r.at_ms, 20000u) << "within the host's grace";
    EXPECT_EQ(host.ReadFile("OLD"), "KEEP");
    EXPECT_EQ(host.PosixFs().OpenCount(), 0);
  }
}

TEST(ReceiveFileRun, AltFTwiceOpensThenCloses) {
  coretest::CoreRun run;
  std::set<std::string> lines;
  run.host.PressAt(11000, keys::Alt('f'));
  run.host.TypeAt(11100, "QSO.TXT\r");
  run.host.PressAt(16000, keys::Alt('f'));
  run.host.StopWhen([&] {
    lines.insert(run.host.RowText(25));
    return false;
  });
  std::string status_open, status_closed;
  bool open_after = true;
  int handles_after = -1;
  run.host.At(15000, [&] { status_open = run.host.RowText(25); });
  run.host.At(21000, [&] {
    status_closed = run.host.RowText(25);
    open_after = koba::ReceiveFileIsOpen;
    handles_after = run.host.PosixFs().OpenCount();
  });
  run.host.PressAt(21100, keys::Alt('x'));
  run.host.PressAt(21200, keys::Char('y'));
  RunResult r = run.Go();
  ASSERT_EQ(r.end, RunResult::End::kReturned) << r.Describe();
  bool opened = false, closed = false;
  for (const auto& l : lines) {
    opened |= l.find("Receive file opened!  END with ALT-F !!") != std::string::npos;
    closed |= l.find("Receive file is closed!!") != std::string::npos;
  }
  EXPECT_TRUE(opened);
  EXPECT_TRUE(closed);
  EXPECT_NE(status_open.find("   Receive file OPEN   "), std::string::npos) << status_open;
  EXPECT_EQ(status_closed.find("Receive file OPEN"), std::string::npos) << status_closed;
  EXPECT_FALSE(open_after);
  EXPECT_EQ(handles_after, 0);
}

}  // namespace
