// Printing a file (Alt-P), as whole-program runs on the test host: the file chosen in the
// picker, the bytes the printer receives as one job, and the messages of the run.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/test/keys.h"
#include "program/core_fixture.h"

namespace {

using coretest::CoreRun;
namespace keys = testhost::keys;

constexpr uint64_t kKeyMs = 13000;  // set up, first status report in
constexpr uint64_t kPickedMs = kKeyMs + 400;  // the last picker key: the file is chosen
constexpr uint64_t kStepMs = 100;

// A message as the last row shows it, the frame taken away. A framed message longer than the
// row comes out in column 80 one character over the other, so that a long path (a long TMPDIR)
// leaves only the frame's last star there.
std::string Unframed(std::string shown) {
  shown.erase(shown.find_last_not_of(' ') + 1);
  const std::string end = "  ****";
  if (shown.size() >= end.size() && shown.compare(shown.size() - end.size(), end.size(), end) == 0)
    shown.resize(shown.size() - end.size());
  return shown;
}

std::string Shown(const std::string& message) {
  std::string framed = "****  " + message + "  ****";
  if (framed.size() > 80) framed = framed.substr(0, 79) + framed.back();
  return Unframed(framed.substr(6));
}

// A run in which Alt-P prints P/A.TXT (or the picker is left with Esc): the picker lists
// "..", then P; inside P "..", then A.TXT. Every message shown on the last row is noted.
struct PrintRun : CoreRun {
  std::vector<std::string> messages;
  std::string path;  // the file's full path, as the picker gives it

  explicit PrintRun(const std::string* contents) {
    host.MakeDir("P");
    path = std::filesystem::canonical(host.Path("P")).string() + "/A.TXT";
    if (contents) host.WriteFile("P/A.TXT", *contents);
    host.PressAt(kKeyMs, keys::Alt('p'));
    const pc::KeyEvent script[] = {keys::kDown, keys::kEnter, keys::kDown, keys::kEnter};
    uint64_t t = kKeyMs + kStepMs;
    for (const auto& key : script) {
      host.PressAt(t, key);
      t += kStepMs;
    }
    host.StopWhen([this] {
      const std::string row = host.RowText(25);
      const size_t from = row.find("****  ");
      if (from != std::string::npos) {
        std::string text = Unframed(row.substr(from + 6));
        if (messages.empty() || messages.back() != text) messages.push_back(text);
      }
      return false;
    });
    host.StopAt(kPickedMs + 20000);
  }

  std::string Ready() const { return Shown("Printing of file: " + path + " is ready !"); }
  std::string Printing() const { return Shown("Printing file " + path + " !  To stop use ESC !!"); }
};

const std::string kText = "line one\r\n\tTAB\x0c\x1a after Ctrl-Z\r\nlast";
const std::string kEmpty;

TEST(PrintFile, EveryByteAsItStandsThenCrLfCrInOneJob) {
  PrintRun run(&kText);
  run.Go();
  ASSERT_EQ(run.host.PrintJobs().size(), 1u);
  EXPECT_EQ(run.host.PrintJobs()[0], kText + "\r\n\r");
  EXPECT_EQ(run.messages, (std::vector<std::string>{run.Printing(), run.Ready()}));
  EXPECT_EQ(run.host.Text(2, 25, 8), "F1=Help ") << "the status line drawn again";
}

TEST(PrintFile, AnEmptyFileGivesOnlyCrLfCr) {
  PrintRun run(&kEmpty);
  run.Go();
  ASSERT_EQ(run.host.PrintJobs().size(), 1u);
  EXPECT_EQ(run.host.PrintJobs()[0], "\r\n\r");
  EXPECT_EQ(run.messages, (std::vector<std::string>{run.Printing(), run.Ready()}));
}

TEST(PrintFile, EscInThePickerPrintsNothingAndSaysNothing) {
  CoreRun run;
  run.host.PressAt(kKeyMs, keys::Alt('p'));
  run.host.PressAt(kKeyMs + kStepMs, keys::kEsc);
  bool message = false;
  run.host.StopWhen([&] {
    message = message || run.host.RowText(25).find("****") != std::string::npos;
    return false;
  });
  run.host.StopAt(kKeyMs + 3000);
  run.Go();
  EXPECT_TRUE(run.host.PrintJobs().empty());
  EXPECT_FALSE(message);
}

TEST(PrintFile, AFileThatVanishedAfterTheChoiceIsNotFound) {
  PrintRun run(&kText);
  // Removed while the picker still lists it, just before the Enter that chooses it.
  run.host.At(kPickedMs, [&run] { std::filesystem::remove(run.host.Path("P/A.TXT")); });
  run.Go();
  EXPECT_TRUE(run.host.PrintJobs().empty()) << "no job begun";
  EXPECT_EQ(run.messages, (std::vector<std::string>{Shown("Error: File: " + run.path + " NOT FOUND !!")}));
}

TEST(PrintFile, EscDuringPrintingStopsAfterTheByteBeingPrinted) {
  PrintRun run(&kText);
  // Esc ends the pause of the first message and is read in the first pass.
  run.host.PressAt(kPickedMs + 500, keys::kEsc);
  run.Go();
  ASSERT_EQ(run.host.PrintJobs().size(), 1u);
  EXPECT_EQ(run.host.PrintJobs()[0], "l\r\n\r") << "what was printed is handed over";
  EXPECT_EQ(run.messages,
            (std::vector<std::string>{run.Printing(), "Printing stopped with  ESC !!"}));
}

// A job that cannot be printed or handed over is told as a failure, and only so: no "ready"
// before it, nor a "Printing file" for a job that could not begin. The host's reason follows
// in the room the message line leaves.
struct FailureCase {
  const char* name;
  std::function<void(testhost::TestHost&)> fault;
  const char* job;  // what the printer received; nullptr when no job was begun
  const char* error;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class PrinterFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(PrinterFailureTest, SaysTestThePrinterAndWhyAndSendsNothingMore) {
  const FailureCase& c = GetParam();
  PrintRun run(&kText);
  c.fault(run.host);
  run.Go();
  std::vector<std::string> want;
  if (c.job) {
    ASSERT_EQ(run.host.PrintJobs().size(), 1u);
    EXPECT_EQ(run.host.PrintJobs()[0], c.job);
    want.push_back(run.Printing());
  } else {
    EXPECT_TRUE(run.host.PrintJobs().empty());
  }
  want.push_back(c.error);
  EXPECT_EQ(run.messages, want);
  EXPECT_EQ(run.host.Text(2, 25, 8), "F1=Help ");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PrinterFailureTest,
    ::testing::Values(
        FailureCase{"NoLp",
                    [](testhost::TestHost& h) {
                      h.SetPrinterOffline(true);
                      h.SetPrinterFault("lp not found");
                    },
                    nullptr, "Print ERROR ! Test the printer! lp not found"},
        FailureCase{"OffLineAfterThreeBytes",
                    [](testhost::TestHost& h) { h.FailPrinterAfter(3); }, "lin",
                    "Print ERROR ! Test the printer!"},
        FailureCase{"FailsAtTheClosingLineEnd",
                    [](testhost::TestHost& h) { h.FailPrinterAfter(kText.size()); },
                    "line one\r\n\tTAB\x0c\x1a after Ctrl-Z\r\nlast",
                    "Print ERROR ! Test the printer!"},
        FailureCase{"QueueRefusesTheJob",
                    [](testhost::TestHost& h) {
                      h.RefusePrintJobs(true);
                      h.SetPrinterFault("lp: The printer or class does not exist.");
                    },
                    "line one\r\n\tTAB\x0c\x1a after Ctrl-Z\r\nlast\r\n\r",
                    "Print ERROR ! Test the printer! lp: The printer or class does not"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
