// The real host's pieces that need no terminal: the COM port devices, the environment, child
// programs (with serial input arriving meanwhile).
#include "host/terminal/real_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "host/posix/child.h"
#include "host/posix/real_clock.h"
#include "host/serial/tty_line.h"
#include "pc/bus.h"
#include "pc/machine.h"

namespace hostreal {
namespace {

// Sets an environment variable for one test.
class Env {
 public:
  Env(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~Env() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A pseudo-terminal as COM1's device (by KOBA_COM1); `master` is the controller's side.
struct PtyAsCom1 {
  PtyAsCom1() {
    int slave;
    opened = openpty(&master, &slave, name, nullptr, nullptr) == 0;
    if (!opened) return;
    close(slave);
    com1.emplace("KOBA_COM1", name);
  }
  ~PtyAsCom1() {
    if (opened) close(master);
  }
  bool opened = false;
  int master = -1;
  char name[128] = {};
  std::optional<Env> com1;
};

TEST(ComPath, EnvironmentThenPortThenTheDefault) {
  Env com2("KOBA_COM2", "/dev/ttyUSB1");
  Env com3("KOBA_COM3", "");
  Env com1("KOBA_COM1", nullptr);
  EXPECT_EQ(ComPath(1, ""), "/dev/ttyS0");
  EXPECT_EQ(ComPath(4, ""), "/dev/ttyS3");
  EXPECT_EQ(ComPath(1, "/tmp/ptc"), "/tmp/ptc");
  EXPECT_EQ(ComPath(2, "/tmp/ptc"), "/dev/ttyUSB1");
  EXPECT_EQ(ComPath(3, "/tmp/ptc"), "/tmp/ptc");
}

TEST(RealHostEnv, ComSpecIsTheShell) {
  Env shell("SHELL", "/bin/bash");
  Env other("KOBA_TEST_VALUE", "42");
  RealHost host({});
  EXPECT_EQ(host.GetEnv("ComSpec"), "/bin/bash");
  EXPECT_EQ(host.GetEnv("COMSPEC"), "/bin/bash");
  EXPECT_EQ(host.GetEnv("KOBA_TEST_VALUE"), "42");
  EXPECT_FALSE(host.GetEnv("KOBA_TEST_NOT_SET").has_value());
}

class Child : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/koba-child-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string dir_;
};

TEST_F(Child, ExitCodesAndTheProgramsDirectory) {
  Env shell("SHELL", "/bin/sh");
  RealHost host({});
  ASSERT_EQ(host.Files().ChangeDir(dir_), 0);
  const std::string sh = hostposix::ShellPath();
  EXPECT_EQ(host.RunChild(sh, "/c exit 3"), 3);
  EXPECT_EQ(host.RunChild(sh, "/c pwd > here.txt"), 0);
  std::ifstream here(dir_ + "/here.txt");
  std::string line;
  std::getline(here, line);
  EXPECT_EQ(line, dir_);
  EXPECT_EQ(host.RunChild(sh, "/c kill -TERM $$"), 128 + 15);
  EXPECT_EQ(host.RunChild(dir_ + "/no-such-program", ""), -1);
}

TEST_F(Child, SerialInputKeepsArrivingWhileAChildRuns) {
  PtyAsCom1 pty;
  ASSERT_TRUE(pty.opened);
  const int master = pty.master;
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  RealHost host({});
  pc::SerialLine* line = host.Line(1);
  ASSERT_NE(line, nullptr);
  line->Configure({9600, 8, 'N', 1});
  ASSERT_TRUE(line->Alive());

  // Far more than the kernel holds for a pseudo-terminal: without the host taking the bytes
  // meanwhile, the writer would be stopped long before the end.
  std::string sent(256 * 1024, 0);
  for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 7 + i / 251);
  const std::string fifo = dir_ + "/done";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  size_t written = 0;
  std::thread writer([&] {
    for (int idle = 0; written < sent.size() && idle < 2000;) {
      ssize_t n = write(master, sent.data() + written, sent.size() - written);
      if (n > 0) {
        written += static_cast<size_t>(n);
        idle = 0;
      } else {
        pollfd p{master, POLLOUT, 0};
        if (poll(&p, 1, 5) == 0) ++idle;
      }
    }
    std::ofstream(fifo) << "done\n";  // lets the child end
  });
  EXPECT_EQ(host.RunChild(hostposix::ShellPath(), "/c read x < " + fifo), 0);
  writer.join();
  EXPECT_EQ(written, sent.size());
  // The writer's last bytes may still be in the kernel when the child ends: the host takes them
  // at its next waits.
  std::string got;
  for (int wait = 0; wait < 200 && got.size() < written; ++wait) {
    while (auto b = line->Receive()) got += static_cast<char>(*b);
    if (got.size() < written) host.WaitUntil(host.NowUs() + 10'000);
  }
  EXPECT_EQ(got.size(), written);
  EXPECT_TRUE(got == sent.substr(0, written));
}

// What the receive interrupt of the test below took from COM1's UART.
std::string g_taken;
void TakeByte() {
  g_taken += static_cast<char>(pc::inportb(0x3F8));
  pc::outportb(0x20, 0x20);  // end of interrupt
}

TEST_F(Child, TheReceiveInterruptGoesOnWhileAChildRuns) {
  PtyAsCom1 pty;
  ASSERT_TRUE(pty.opened);
  const int master = pty.master;
  RealHost host({});
  pc::Attach(host);
  // COM1 at 9600 8N1 with its received-data interrupt on IRQ 4, as the serial driver sets it.
  g_taken.clear();
  pc::setvect(0x0C, TakeByte);
  pc::outportb(0x3FB, 0x80);
  pc::outportb(0x3F8, 12);
  pc::outportb(0x3F9, 0);
  pc::outportb(0x3FB, 0x03);
  pc::outportb(0x3F9, 0x01);
  pc::outportb(0x3FC, 0x0B);
  pc::outportb(0x21, pc::inportb(0x21) & ~0x10);
  pc::enable();
  ASSERT_EQ(write(master, "sent meanwhile", 14), 14);
  // The child ends once the bytes have had time to arrive; the program does not run between.
  EXPECT_EQ(host.RunChild(hostposix::ShellPath(), "/c sleep 0.2"), 0);
  EXPECT_EQ(g_taken, "sent meanwhile") << "taken by the interrupt during the child";
  pc::Detach();
}

// A controller answers a byte a byte at a time, at the line's rate: the wait after the byte
// that asked sleeps through the answer until kAnswerUs after it and then has it whole, at one
// wake-up. A byte that nobody asked for wakes a wait at once.
TEST(RealHostSerial, AnAnswerIsTakenWholeAfterTheByteThatAskedForIt) {
  PtyAsCom1 pty;
  ASSERT_TRUE(pty.opened);
  const int master = pty.master;
  RealHost host({});
  pc::SerialLine* line = host.Line(1);
  ASSERT_NE(line, nullptr);
  line->Configure({9600, 8, 'N', 1});
  ASSERT_TRUE(line->Alive());

  ASSERT_EQ(write(master, "A", 1), 1);
  uint64_t start = host.NowUs();
  host.WaitUntil(start + 2'000'000);
  EXPECT_LT(host.NowUs() - start, 1'000'000u) << "an unasked byte wakes the wait";
  EXPECT_EQ(line->Receive(), std::optional<uint8_t>('A'));

  uint64_t second_written_us = 0;
  std::thread controller([&] {
    pollfd p{master, POLLIN, 0};
    char request;
    if (poll(&p, 1, 2000) != 1 || read(master, &request, 1) != 1) return;
    if (write(master, "\x1e", 1) != 1) return;
    usleep(1000);  // the next byte's time at 9600 Bd
    if (write(master, "\x03", 1) == 1) second_written_us = hostposix::MonotonicUs();
  });
  const uint64_t asked = host.NowUs();
  line->Transmit(0x1E);
  host.WaitUntil(asked + 2'000'000);
  const uint64_t woke = host.NowUs();
  controller.join();
  EXPECT_GE(woke, asked + RealHost::kAnswerUs) << "woken by the answer's first byte";
  EXPECT_LT(woke - asked, 1'000'000u) << "the wait went on after the answer's time";
  EXPECT_EQ(line->Receive(), std::optional<uint8_t>(0x1E));
  ASSERT_NE(second_written_us, 0u);
  // The answer's second byte, when it was there before the answer's time was over, was taken
  // with the first.
  if (second_written_us < asked + RealHost::kAnswerUs) {
    EXPECT_EQ(line->Receive(), std::optional<uint8_t>(0x03));
  }
}

TEST(RealHostSerial, ADeviceInUseIsReportedAfterTheEnd) {
  int master, slave;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  TtyDevice other(name);  // another program has the controller
  ASSERT_TRUE(other.Open());
  RealHostOptions options;
  options.port = name;
  RealHost host(options);
  EXPECT_TRUE(host.Messages().empty());
  EXPECT_TRUE(host.Line(2)->Alive());  // present as far as can be told without taking it
  host.Line(2)->Configure({9600, 8, 'N', 1});
  EXPECT_FALSE(host.Line(2)->Alive());
  auto messages = host.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "COM2 (" + std::string(name) + "): in use by another program");
  close(master);
  close(slave);
}

}  // namespace
}  // namespace hostreal
