#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/posix/child.h"
#include "host/posix/printer.h"
#include "host/posix/real_clock.h"

namespace hostposix {
namespace {

TEST(ChildArgs, DosCommandTailsAsArgumentLists) {
  using V = std::vector<std::string>;
  struct Case {
    const char* tail;
    bool shell;
    V want;
  } cases[] = {
      {"", true, {"/bin/sh"}},
      {"   ", true, {"/bin/sh"}},
      {"/c ls -l", true, {"/bin/sh", "-c", "ls -l"}},
      {"/C  vi notes.txt", true, {"/bin/sh", "-c", "vi notes.txt"}},
      {" /c echo a  b", true, {"/bin/sh", "-c", "echo a  b"}},
      {"/c", true, {"/bin/sh", "-c", ""}},
      {"/cx", true, {"/bin/sh", "/cx"}},
      {"/c ls", false, {"/bin/sh", "/c", "ls"}},
      {"one  two\tthree", false, {"/bin/sh", "one", "two", "three"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ChildArgs("/bin/sh", c.tail, c.shell), c.want) << c.tail;
  // The operator's own shell is the interactive one; a command line goes to the POSIX shell.
  EXPECT_EQ(ChildArgs("/usr/bin/fish", "", true), V{"/usr/bin/fish"});
  EXPECT_EQ(ChildArgs("/usr/bin/fish", "/c nano -w", true), (V{"/bin/sh", "-c", "nano -w"}));
}

TEST(ChildArgs, TheShellIsShellOrBinSh) {
  const char* saved = std::getenv("SHELL");
  std::string keep = saved ? saved : "";
  setenv("SHELL", "/bin/bash", 1);
  EXPECT_EQ(ShellPath(), "/bin/bash");
  unsetenv("SHELL");
  EXPECT_EQ(ShellPath(), "/bin/sh");
  setenv("SHELL", "", 1);
  EXPECT_EQ(ShellPath(), "/bin/sh");
  if (saved) setenv("SHELL", keep.c_str(), 1); else unsetenv("SHELL");
}

// The clock that works out a minute once gives what the zone's rules give for every reading:
// through the turns of minutes and hours, across a change into summer time, and with the clock
// set back or forward meanwhile. The zone is a rule string, so no zone files are needed.
TEST(LocalClock, EveryReadingIsTheLocalTimeOfItsSecond) {
  struct Zone {  // the test's zone, and the one before it put back whatever way the test ends
    Zone() : had(std::getenv("TZ") != nullptr), was(had ? std::getenv("TZ") : "") {
      setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
      tzset();
    }
    ~Zone() {
      if (had)
        setenv("TZ", was.c_str(), 1);
      else
        unsetenv("TZ");
      tzset();
    }
    bool had;
    std::string was;
  } zone;
  struct tm change = {};
  change.tm_year = 2026 - 1900;
  change.tm_mon = 2;
  change.tm_mday = 29;
  change.tm_hour = 1;  // 01:00 UTC: 02:00 CET becomes 03:00 CEST
  const time_t at = timegm(&change);
  std::vector<time_t> readings;
  for (time_t t = at - 150; t <= at + 150; t += 1) readings.push_back(t);
  for (time_t step : {7, 59, 60, 61, 3599, 3600})
    for (time_t t = at - 2 * step; t <= at + 2 * step; t += step) readings.push_back(t);
  readings.insert(readings.end(), {at + 30, at - 30, at + 29, at + 89, at - 1, at});
  LocalClock clock;
  for (size_t i = 0; i < readings.size(); ++i) {
    struct timespec ts = {readings[i], static_cast<long>(i % 100) * 10'000'000};
    const pc::DateTime got = clock.At(ts);
    const pc::DateTime want = ToDateTime(readings[i]);
    ASSERT_EQ(got.year, want.year) << i;
    ASSERT_EQ(got.month, want.month) << i;
    ASSERT_EQ(got.day, want.day) << i;
    ASSERT_EQ(got.weekday, want.weekday) << i;
    ASSERT_EQ(got.hour, want.hour) << i;
    ASSERT_EQ(got.minute, want.minute) << i;
    ASSERT_EQ(got.second, want.second) << i;
    ASSERT_EQ(got.utc_offset_minutes, want.utc_offset_minutes) << i;
    ASSERT_EQ(got.hundredths, i % 100) << i;
  }
  EXPECT_EQ(clock.At({at, 0}).hour, 3);  // the change is in the readings
  EXPECT_EQ(clock.At({at - 1, 0}).hour, 1);
}

// Descriptors opened as hamlib opens the radio's port and rigctld's socket (without
// close-on-exec, some on another thread) stay out of the shell and the editor: the child has
// its standard input, output and error and nothing more. The child tells by its exit code the
// first descriptor from 3 to 99 it finds open (0 for none), without opening any itself.
TEST(StartChild, TheChildHasTheStandardDescriptorsOnly) {
  std::vector<int> opened;
  opened.push_back(open("/dev/null", O_RDWR));              // a rig's serial port
  opened.push_back(socket(AF_INET, SOCK_STREAM, 0));         // rigctld's socket
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);                             // a library's own pipe
  opened.insert(opened.end(), {pipe_ends[0], pipe_ends[1]});
  std::thread([&] { opened.push_back(open("/dev/null", O_RDONLY)); }).join();
  for (int fd : opened) ASSERT_GE(fd, 3);

  std::string standard;  // those of 0, 1 and 2 this process has, the child has too
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) >= 0) standard += " " + std::to_string(fd);
  const std::string script =
      "for n in" + standard + "; do [ -e /proc/$$/fd/$n ] || exit 200; done; "
      "n=3; while [ $n -lt 100 ]; do [ -e /proc/$$/fd/$n ] && exit $n; n=$((n+1)); done; exit 0";
  pid_t pid = StartChild({"/bin/sh", "-c", script}, "");
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(ExitCode(status), 0) << (ExitCode(status) == 200 ? "a standard descriptor is missing"
                                                               : "a descriptor reached the child")
                                 << " (" << ExitCode(status) << ")";
  // The parent's own descriptors are untouched.
  for (int fd : opened) {
    EXPECT_EQ(fcntl(fd, F_GETFD), 0) << fd;
    close(fd);
  }
}

class Printer : public ::testing::Test {
 protected:
  void SetUp() override {
    signal(SIGPIPE, SIG_IGN);  // as the real host has it
    char dir[] = "/tmp/koba-printer-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string Read(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // A stand-in for lp: notes its arguments and what it was given, says `message` on its
  // standard error, and exits with `code`.
  std::string FakeLp(int code, const std::string& message = "") {
    std::string path = dir_ + "/lp";
    std::ofstream(path) << "#!/bin/sh\necho \"$@\" > " << dir_ << "/args\ncat > " << dir_
                        << "/job\n" << (message.empty() ? "" : "echo '" + message + "' >&2\n")
                        << "exit " << code << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  bool Print(PrinterPipe& p, const std::string& bytes) {
    if (!p.Open()) return false;
    for (unsigned char c : bytes)
      if (!p.Write(c)) return false;
    return p.Close();
  }
  std::string dir_;
};

const std::string kJob("line one\r\n\x0c\x1a\x00\xff end\r\n", 19);

TEST_F(Printer, ToCupsRawWithTheDestination) {
  PrinterPipe p("office", "", FakeLp(0));
  EXPECT_TRUE(Print(p, kJob));
  EXPECT_EQ(Read("job"), kJob);
  EXPECT_EQ(Read("args"), "-s -o raw -d office\n");
  PrinterPipe plain("", "", FakeLp(0));
  EXPECT_TRUE(Print(plain, "x"));
  EXPECT_EQ(Read("args"), "-s -o raw\n");
}

// Each failure says why: lp's own message (its first line), its exit status when it said
// nothing, an lp that is not there (known at once, before a byte is written).
TEST_F(Printer, FailuresAreFailedWritesOrAFailedCloseAndSayWhy) {
  PrinterPipe refused("nowhere", "", FakeLp(1, "lp: The printer or class does not exist.\nmore"));
  EXPECT_FALSE(Print(refused, kJob));  // lp takes the job, then reports an error
  EXPECT_EQ(refused.Fault(), "lp: The printer or class does not exist.");
  PrinterPipe silent("nowhere", "", FakeLp(3));
  EXPECT_FALSE(Print(silent, kJob));
  EXPECT_EQ(silent.Fault(), dir_ + "/lp ended with status 3");
  PrinterPipe fine("", "", FakeLp(0, "request id is office-7"));
  EXPECT_TRUE(Print(fine, "x"));
  EXPECT_EQ(fine.Fault(), "") << "what a good lp says is no fault";

  PrinterPipe missing("", "", dir_ + "/no-such-lp");
  EXPECT_FALSE(missing.Open());
  EXPECT_EQ(missing.Fault(), dir_ + "/no-such-lp not found");
  EXPECT_FALSE(missing.Write('x'));
  EXPECT_FALSE(missing.Close());
}

TEST_F(Printer, APrinterThatTakesNothingMoreFailsInsteadOfHanging) {
  // An lp that neither reads its input nor ends: the pipe fills, the write fails after the
  // time limit, and lp is ended at the close.
  std::string stuck = dir_ + "/stuck-lp";
  std::ofstream(stuck) << "#!/bin/sh\nexec sleep 60\n";
  chmod(stuck.c_str(), 0755);
  PrinterPipe p("", "", stuck, 200);
  ASSERT_TRUE(p.Open());
  bool failed = false;
  for (int i = 0; i < (1 << 20) && !failed; ++i) failed = !p.Write('x');
  EXPECT_TRUE(failed);
  EXPECT_EQ(p.Fault(), "no progress in 200 ms");
  EXPECT_FALSE(p.Close());
}

TEST_F(Printer, ToADeviceOrFile) {
  PrinterPipe p("", dir_ + "/out.prn");
  EXPECT_TRUE(Print(p, kJob));
  EXPECT_TRUE(Print(p, "second"));
  EXPECT_EQ(Read("out.prn"), kJob + "second");
  PrinterPipe full("", "/dev/full");
  ASSERT_TRUE(full.Open());
  EXPECT_FALSE(full.Write('x'));
  EXPECT_EQ(full.Fault(), "/dev/full: No space left on device");
  EXPECT_FALSE(full.Close());
  PrinterPipe nowhere("", dir_ + "/no/such/dir/out.prn");
  EXPECT_FALSE(nowhere.Open());
  EXPECT_EQ(nowhere.Fault(), dir_ + "/no/such/dir/out.prn: No such file or directory");
}

}  // namespace
}  // namespace hostposix
