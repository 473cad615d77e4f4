// Names that are not files (a FIFO, a socket, a device) at every command that opens a file the
// operator names: Alt-V, Alt-P and Alt-S through the picker, Alt-F by a typed name. Each is
// refused with a message that says what the name is, and nothing waits for the other end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "files/receive_file.h"
#include "host/test/keys.h"
#include "program/core_fixture.h"

namespace {

using coretest::CoreRun;
namespace keys = testhost::keys;

constexpr uint64_t kKeyMs = 14000;  // set up, first status report in (13000)
constexpr uint64_t kStepMs = 100;

// A program that opens a FIFO the blocking way waits for a writer for good. The watch stands in
// for that writer once a run has taken far longer than it can (10 s of real time): it opens the
// FIFO's writing end, which lets the waiting open return, and notes that someone was waiting.
class FifoWatch {
 public:
  explicit FifoWatch(std::string path) : path_(std::move(path)), thread_([this] { Watch(); }) {}
  ~FifoWatch() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  bool ReaderWaited() const { return waited_; }

 private:
  void Watch() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::seconds(10), [this] { return done_; })) return;
    while (!done_) {
      const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        waited_ = true;
        ::close(fd);
      }
      wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
    }
  }

  std::string path_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool waited_ = false;
  std::thread thread_;
};

enum class Kind { Fifo, Socket, Device };

struct Case {
  const char* name;
  pc::KeyEvent command;  // Alt-F takes the name typed; the others take it from the picker
  Kind kind;
  const char* said;      // what the message calls it
};

std::ostream& operator<<(std::ostream& os, const Case& c) { return os << c.name; }

class NotAFileTest : public ::testing::TestWithParam<Case> {};

TEST_P(NotAFileTest, IsRefusedWithWhatItIsAndNothingIsOpened) {
  const Case& c = GetParam();
  CoreRun run;
  run.host.MakeDir("P");
  switch (c.kind) {
    case Kind::Fifo: run.host.MakeFifo("P/A.TXT"); break;
    case Kind::Socket: run.host.MakeSocket("P/A.TXT"); break;
    case Kind::Device: run.host.MakeLink("P/A.TXT", "/dev/null"); break;
  }
  FifoWatch watch(run.host.Path("P/A.TXT"));
  const bool typed = c.command == keys::Alt('f');
  // Files are sent in a link: the controller reports one from 13 s on.
  if (c.command == keys::Alt('s'))
    run.peer.status = [](uint64_t ms) { return ms < 13000 ? coretest::kStandbyIdle : coretest::kConnectedTraf; };
  run.host.PressAt(kKeyMs, c.command);
  std::string name = "A.TXT";
  if (typed) {
    name = "P/A.TXT";
    run.host.TypeAt(kKeyMs + kStepMs, "P/A.TXT\r");
  } else {
    // The picker lists "..", then P; inside P "..", then A.TXT.
    const pc::KeyEvent script[] = {keys::kDown, keys::kEnter, keys::kDown, keys::kEnter};
    uint64_t t = kKeyMs + kStepMs;
    for (const auto& key : script) {
      run.host.PressAt(t, key);
      t += kStepMs;
    }
  }
  std::vector<std::string> messages;
  std::string listed;
  run.host.StopWhen([&] {
    const std::string row = run.host.RowText(25);
    const size_t from = row.find("****  "), to = row.rfind("  ****");
    if (from != std::string::npos && to > from) {
      const std::string text = row.substr(from + 6, to - from - 6);
      if (messages.empty() || messages.back() != text) messages.push_back(text);
    }
    // On 25 rows the picker's entry rows are screen rows 10 to 19 from column 19.
    if (!typed && run.host.Text(19, 11, 5) == "A.TXT") listed = run.host.Text(19, 11, 20);
    return false;
  });
  // The picker is still up after the message and is left with Esc.
  if (!typed) run.host.PressAt(kKeyMs + 8000, keys::kEsc);
  run.host.StopAt(kKeyMs + 12000);
  run.Go();

  EXPECT_FALSE(watch.ReaderWaited()) << "the program waited for a writer";
  const std::string refusal = "Error: " + name + " is " + c.said + ", not a file !!";
  EXPECT_NE(std::find(messages.begin(), messages.end(), refusal), messages.end())
      << "messages: " << ::testing::PrintToString(messages);
  EXPECT_EQ(run.host.PosixFs().OpenCount(), 0) << "a file of the command left open";
  EXPECT_FALSE(koba::ReceiveFileIsOpen);
  if (!typed) {
    const std::string type = c.kind == Kind::Fifo ? "<FIFO>" : c.kind == Kind::Socket ? "<SOCK>" : "<DEV>";
    EXPECT_EQ(listed, "A.TXT        " + type + std::string(7 - type.size(), ' '));
    EXPECT_EQ(run.host.RowText(11).find("A.TXT"), std::string::npos) << "the picker was left";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, NotAFileTest,
    ::testing::Values(
        Case{"ViewFifo", keys::Alt('v'), Kind::Fifo, "a FIFO (named pipe)"},
        Case{"ViewSocket", keys::Alt('v'), Kind::Socket, "a socket"},
        Case{"ViewDevice", keys::Alt('v'), Kind::Device, "a character device"},
        Case{"PrintFifo", keys::Alt('p'), Kind::Fifo, "a FIFO (named pipe)"},
        Case{"PrintDevice", keys::Alt('p'), Kind::Device, "a character device"},
        Case{"SendFifo", keys::Alt('s'), Kind::Fifo, "a FIFO (named pipe)"},
        Case{"SendDevice", keys::Alt('s'), Kind::Device, "a character device"},
        Case{"ReceiveIntoFifo", keys::Alt('f'), Kind::Fifo, "a FIFO (named pipe)"},
        Case{"ReceiveIntoSocket", keys::Alt('f'), Kind::Socket, "a socket"},
        Case{"ReceiveIntoDevice", keys::Alt('f'), Kind::Device, "a character device"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
