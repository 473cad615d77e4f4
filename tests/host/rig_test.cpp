/*
 * Checks how the text of a rig choice is parsed and how a reader follows a rig's frequency in the
 * background. Readers run against hamlib's built-in dummy rig, a port where nobody listens, a
 * socket that never completes a connection, and a real rigctld process that the tests kill, stop
 * and restart. A reader is started, polled through its status and its count of readings, and then
 * stopped or left to its destructor. Tests wait on that count or on a state with a time limit,
 * because readings arrive at their own pace.
 */
#include "host/rig/rig_reader.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <hamlib/rig.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace hostrig {
namespace {

using State = pc::RigStatus::State;

// The model and device are compared only when the text is valid; the rejected cases carry 0 and an
// empty string as fillers.
struct ChoiceCase {
  const char* name;
  const char* text;
  bool valid;
  int model;
  const char* device;
};

class RigChoiceText : public ::testing::TestWithParam<ChoiceCase> {};

// A rejected text must also leave an error that names the --rig option, so that the operator can
// tell which argument was wrong.
TEST_P(RigChoiceText, NamesTheRigOrSaysWhyNot) {
  const ChoiceCase& c = GetParam();
  std::string error;
  auto choice = ParseRigChoice(c.text, error);
  ASSERT_EQ(choice.has_value(), c.valid) << error;
  if (c.valid) {
    EXPECT_EQ(*choice, (RigChoice{c.model, c.device}));
  } else {
    EXPECT_NE(error.find("--rig"), std::string::npos) << error;
  }
}

// Only the first colon separates model from device, so a device path or a host with a port keeps
// its own colons. The rigctld form fills in what is left out: "rigctld::4600" becomes
// localhost:4600, and "rigctld:shack" gets port 4532. An IPv6 address stands in brackets, which
// keeps its colons apart from the one before the port. The function at the end uses each case's
// name as the test name, so names must be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    Rig, RigChoiceText,
    ::testing::Values(
        ChoiceCase{"Dummy", "1", true, 1, ""},
        ChoiceCase{"ModelOnDevice", "3073:/dev/ttyUSB1", true, 3073, "/dev/ttyUSB1"},
        ChoiceCase{"DeviceWithColons", "1:/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0",
                 true, 1, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0"},
        ChoiceCase{"NetModelWithAddress", "2:shack:4533", true, 2, "shack:4533"},
        ChoiceCase{"Rigctld", "rigctld", true, 2, "localhost:4532"},
        ChoiceCase{"RigctldHost", "rigctld:shack", true, 2, "shack:4532"},
        ChoiceCase{"RigctldHostPort", "rigctld:192.168.1.5:4533", true, 2, "192.168.1.5:4533"},
        ChoiceCase{"RigctldPortOnly", "rigctld::4600", true, 2, "localhost:4600"},
        ChoiceCase{"RigctldIpv6", "rigctld:[::1]", true, 2, "[::1]:4532"},
        ChoiceCase{"RigctldIpv6Port", "rigctld:[::1]:4600", true, 2, "[::1]:4600"},
        ChoiceCase{"Empty", "", false, 0, ""},
        ChoiceCase{"Word", "dummy", false, 0, ""},
        ChoiceCase{"NearlyRigctld", "rigctl", false, 0, ""},
        ChoiceCase{"ModelZero", "0", false, 0, ""},
        ChoiceCase{"Negative", "-1", false, 0, ""},
        ChoiceCase{"NoDeviceAfterColon", "1:", false, 0, ""},
        ChoiceCase{"PortZero", "rigctld:shack:0", false, 0, ""},
        ChoiceCase{"PortTooLarge", "rigctld:shack:65536", false, 0, ""},
        ChoiceCase{"PortNotNumber", "rigctld:shack:http", false, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr unsigned kFastMs = 20;     // readings this far apart in the tests
// An upper limit for slow machines; a wait ends as soon as its condition holds.
constexpr unsigned kPatienceMs = 10000;

// Waits until the reader's status is `state` (and hz, when not 0), reading after reading.
bool WaitFor(RigReader& reader, State state, uint64_t hz = 0) {
  // The steady clock is used so that a change of the system time can't stretch or cut the limit.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
  while (std::chrono::steady_clock::now() < until) {
    pc::RigStatus s = reader.Status();
    if (s.state == state && (hz == 0 || s.hz == hz)) return true;
    // Sleeps until a reading newer than those counted so far, but for 200 ms at most, so the limit
    // above is checked even when no readings come.
    reader.WaitForReadings(reader.Readings() + 1, 200);
  }
  return false;
}

// Start returns before the first reading is certain, hence the wait ahead of the status check.
TEST(RigReader, ReadsHamlibsDummyRig) {
  RigReader reader({1, ""}, kFastMs);
  EXPECT_EQ(reader.Status().state, State::kNone);  // nothing heard before the start
  std::string error;
  ASSERT_TRUE(reader.Start(error)) << error;
  ASSERT_TRUE(reader.WaitForReadings(1, kPatienceMs));
  // The dummy rig starts on 145 MHz.
  EXPECT_EQ(reader.Status(), (pc::RigStatus{State::kOk, 145000000}));
  EXPECT_EQ(reader.Fault(), "");
  // Further readings follow on their own.
  EXPECT_TRUE(reader.WaitForReadings(3, kPatienceMs));
  // The count is taken after the first Stop has returned; the second Stop must be harmless and
  // leave it as it was.
  reader.Stop();
  const uint64_t after_stop = reader.Readings();
  reader.Stop();
  EXPECT_EQ(reader.Readings(), after_stop);
}

// The constructor accepts any model number; it is Start that refuses, with the number in its
// message.
TEST(RigReader, RefusesAModelHamlibDoesNotHave) {
  EXPECT_EQ(ModelName(99999), "");
  EXPECT_EQ(ModelName(1), "Hamlib Dummy");
  RigReader reader({99999, ""}, kFastMs);
  std::string error;
  EXPECT_FALSE(reader.Start(error));
  EXPECT_NE(error.find("99999"), std::string::npos) << error;
}

// A loopback port on which nothing listens (yet).
int FreePort() {
  // The port is left at 0 for bind, which makes the kernel choose a free one; getsockname then
  // tells which. Closing the socket leaves the port for the caller to use.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

// Tries a real connection and drops it at once, so the server briefly sees a client that says
// nothing.
bool Listening(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// An unreachable rig is no failure of Start: the reader runs and reports it in its status. Failed
// attempts count as readings too, or the wait for two would time out. The frequency is 0 because
// none was ever heard.
TEST(RigReader, NothingListeningIsARigThatDoesNotAnswer) {
  RigReader reader({kNetRigctl, "127.0.0.1:" + std::to_string(FreePort())}, kFastMs);
  std::string error;
  ASSERT_TRUE(reader.Start(error)) << error;
  ASSERT_TRUE(reader.WaitForReadings(2, kPatienceMs));
  EXPECT_EQ(reader.Status(), (pc::RigStatus{State::kNotAnswering, 0}));
  EXPECT_EQ(reader.Fault(), "IO error");  // hamlib's word for it, nothing of its notes
}

// A listening socket whose queue is full: a further connection to it is never taken up, and
// its connect waits for as long as TCP tries (minutes).
class FullQueue : public ::testing::Test {
 protected:
  void SetUp() override {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Linux still queues one connection with a backlog of 0, which is why there is more than one
    // filler.
    ASSERT_EQ(listen(listener_, 0), 0);
    socklen_t len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // Fill the queue, without accepting.
    for (int& fd : fillers_) {
      // Non-blocking, because the connect that finds the queue full would otherwise hang the test
      // itself.
      fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the handshakes end
  }
  void TearDown() override {
    for (int fd : fillers_) close(fd);
    close(listener_);
  }
  int listener_ = -1, port_ = 0;
  int fillers_[2] = {-1, -1};
};

// The wait for a first reading is expected to fail, which shows that the open is still pending
// when Stop is called. No reading was finished, so the count stays 0 and the state stays as before
// the start.
TEST_F(FullQueue, StopDoesNotWaitForAConnectionThatNeverComes) {
  RigReader reader({kNetRigctl, "127.0.0.1:" + std::to_string(port_)}, kFastMs);
  std::string error;
  ASSERT_TRUE(reader.Start(error)) << error;
  // The open is under way and stays so; Stop gives up on it rather than wait for TCP.
  EXPECT_FALSE(reader.WaitForReadings(1, RigReader::kStopWaitMs));
  reader.Stop();
  EXPECT_EQ(reader.Readings(), 0u);
  EXPECT_EQ(reader.Status().state, State::kNone);
}

// hamlib's rigctld with its dummy rig on a loopback port, as operators run it.
class Rigctld : public ::testing::Test {
 protected:
  // Skipping returns from here before anything is launched, so pid_ remains -1 and TearDown has
  // nothing to end.
  void SetUp() override {
    if (access("/usr/bin/rigctld", X_OK) != 0) GTEST_SKIP() << "rigctld is not installed";
    port_ = FreePort();
    Launch();
  }
  // Starts rigctld on port_ and returns once it accepts connections. The port is kept between
  // calls, so a second launch can be found by a reader that already knows the address. The
  // previous process must have been reaped first, since pid_ is overwritten.
  void Launch() {
    pid_ = fork();
    if (pid_ == 0) {
      std::string port = std::to_string(port_);
      execl("/usr/bin/rigctld", "rigctld", "-m", "1", "-T", "127.0.0.1", "-t", port.c_str(),
            static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit ends the forked copy without running the test program's
      // exit handlers or going on with its tests.
      _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
    while (!Listening(port_) && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(Listening(port_));
  }
  void TearDown() override {
    // The test for a positive pid matters: kill with -1 would signal every process the user may
    // signal. SIGCONT wakes a rigctld that a failed test left stopped, and waitpid keeps it from
    // staying a zombie.
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // Tunes the rig as another program would, through rigctld.
  void Tune(double hz) {
    // Uses a hamlib handle of its own, apart from the reader's. The address has to be set before
    // rig_open, which connects to it.
    RIG* rig = rig_init(kNetRigctl);
    ASSERT_NE(rig, nullptr);
    rig_set_conf(rig, rig_token_lookup(rig, "rig_pathname"), Address().c_str());
    ASSERT_EQ(rig_open(rig), RIG_OK);
    EXPECT_EQ(rig_set_freq(rig, RIG_VFO_CURR, hz), RIG_OK);
    rig_close(rig);
    rig_cleanup(rig);
  }
  int port_ = 0;
  pid_t pid_ = -1;
};

TEST_F(Rigctld, FollowsTheFrequencyAndKeepsTheLastWhenRigctldGoes) {
  RigReader reader({kNetRigctl, Address()}, kFastMs);
  std::string error;
  ASSERT_TRUE(reader.Start(error)) << error;
  ASSERT_TRUE(WaitFor(reader, State::kOk, 145000000));
  Tune(14070000);
  ASSERT_TRUE(WaitFor(reader, State::kOk, 14070000));
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // The process is reaped, so its number may be given to another; -1 keeps TearDown from
  // signalling that one.
  pid_ = -1;
  ASSERT_TRUE(WaitFor(reader, State::kNotAnswering));
  // Differs from a rig never heard at all, whose status carries 0.
  EXPECT_EQ(reader.Status().hz, 14070000u);  // the last known frequency stays
  EXPECT_NE(reader.Fault(), "");
}

// A stopped process keeps its sockets open in the kernel, so requests are still accepted and
// simply get no reply. The reader has to notice this by a time limit, unlike the killed rigctld,
// whose connection breaks.
TEST_F(Rigctld, AStoppedRigctldIsNotAnsweringAndHoldsNothingUp) {
  RigReader reader({kNetRigctl, Address()}, kFastMs);
  std::string error;
  ASSERT_TRUE(reader.Start(error)) << error;
  ASSERT_TRUE(WaitFor(reader, State::kOk, 145000000));
  kill(pid_, SIGSTOP);  // the connection stays, the answers stop
  ASSERT_TRUE(WaitFor(reader, State::kNotAnswering));
  EXPECT_EQ(reader.Status().hz, 145000000u);
  reader.Stop();  // returns although rigctld never answers again
  kill(pid_, SIGCONT);
}

TEST_F(Rigctld, IsHeardAgainWhenItComesBack) {
  RigReader reader({kNetRigctl, Address()}, kFastMs);
  std::string error;
  ASSERT_TRUE(reader.Start(error)) << error;
  ASSERT_TRUE(WaitFor(reader, State::kOk, 145000000));
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  // This state must be seen before the relaunch. Otherwise the old status, also 145 MHz and kOk,
  // could satisfy the next wait without any reconnection.
  ASSERT_TRUE(WaitFor(reader, State::kNotAnswering));
  Launch();  // a new rigctld on the same port
  ASSERT_TRUE(WaitFor(reader, State::kOk, 145000000));
  // A new frequency shows that the readings come from the new rigctld, as 145 MHz was also the
  // last value from the old one.
  Tune(7040000);
  EXPECT_TRUE(WaitFor(reader, State::kOk, 7040000));
}

}  // namespace
}  // namespace hostrig
