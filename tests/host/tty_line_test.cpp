#include "host/serial/tty_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace hostreal {
namespace {

// A pseudo-terminal pair: the line opens the slave, the test plays the controller on the master.
class PtyLine : public ::testing::Test {
 protected:
  void SetUp() override {
    int slave;
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
    close(slave);
    path_ = name;
    device_ = std::make_shared<TtyDevice>(path_);
    line_ = std::make_unique<TtyLine>(device_);
  }
  void TearDown() override {
    line_.reset();
    device_.reset();
    if (master_ >= 0) close(master_);
  }
  std::string ReadMaster(size_t want) {
    std::string got;
    while (got.size() < want) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      char buf[256];
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  std::string Drain(size_t want) {
    std::string got;
    for (int tries = 0; tries < 200 && got.size() < want && device_->IsOpen(); ++tries) {
      if (auto b = line_->Receive()) {
        got += static_cast<char>(*b);
        continue;
      }
      pollfd p{device_->fd(), POLLIN, 0};
      poll(&p, 1, 10);
    }
    return got;
  }
  struct termios Modes() {
    struct termios t = {};
    EXPECT_EQ(tcgetattr(master_, &t), 0);
    return t;
  }

  int master_ = -1;
  std::string path_;
  std::shared_ptr<TtyDevice> device_;
  std::unique_ptr<TtyLine> line_;
};

TEST_F(PtyLine, PresentBeforeUseButOpenedOnlyWhenTheProgramProgramsTheUart) {
  EXPECT_TRUE(line_->Alive());
  EXPECT_FALSE(device_->IsOpen());
  EXPECT_FALSE(line_->Receive().has_value());
  line_->Configure({9600, 8, 'N', 1});
  EXPECT_TRUE(device_->IsOpen());
  EXPECT_TRUE(line_->Claimed());
}

TEST(TtyModes, RawModeWithTheLineParameters) {
  struct Case {
    pc::LineParams params;
    tcflag_t size, parity;
    bool two_stop;
    speed_t speed;
    bool standard;
  } cases[] = {
      {{9600, 8, 'N', 1}, CS8, 0, false, B9600, true},
      {{19200, 7, 'E', 2}, CS7, PARENB, true, B19200, true},
      {{300, 5, 'O', 1}, CS5, PARENB | PARODD, false, B300, true},
      {{57600, 6, 'M', 1}, CS6, PARENB | PARODD | CMSPAR, false, B57600, true},
      {{1200, 8, 'S', 1}, CS8, PARENB | CMSPAR, false, B1200, true},
      {{14400, 8, 'N', 1}, CS8, 0, false, B38400, false},  // 115200 / 8: set with BOTHER
  };
  for (const auto& c : cases) {
    struct termios t = {};
    // As a device may come: cooked, with flow control, echo and translations.
    t.c_iflag = IXON | IXOFF | ICRNL | ISTRIP;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = CS7 | PARENB | CRTSCTS | HUPCL;
    t.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
    EXPECT_EQ(MakeRaw(t, c.params), c.standard);
    EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.params.baud;
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity) << c.params.baud;
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop) << c.params.baud;
    EXPECT_EQ(cfgetospeed(&t), c.speed) << c.params.baud;
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
  }
}

TEST_F(PtyLine, TheDeviceIsSetRawAtItsRate) {
  line_->Configure({19200, 8, 'N', 2});
  struct termios t = Modes();
  EXPECT_EQ(cfgetospeed(&t), B19200);
  EXPECT_NE(t.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(t.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
}

TEST_F(PtyLine, BytesBothWaysUnchanged) {
  line_->Configure({9600, 8, 'N', 1});
  const std::string out = std::string("\x1b" "reset\r\x11\x13\x00\xff", 10);
  for (unsigned char c : out) line_->Transmit(c);
  EXPECT_EQ(ReadMaster(out.size()), out);
  const std::string in = std::string("\x01" "CONNECTED\r\n\x1e\x13\x11\x00\x80", 16);
  ASSERT_EQ(write(master_, in.data(), in.size()), static_cast<ssize_t>(in.size()));
  EXPECT_EQ(Drain(in.size()), in);
  EXPECT_EQ(line_->ModemStatus() & (pc::kCts | pc::kDsr), pc::kCts | pc::kDsr);
}

TEST_F(PtyLine, ASecondUserFindsTheDeviceInUse) {
  line_->Configure({9600, 8, 'N', 1});
  TtyDevice other(path_);
  EXPECT_FALSE(other.Open());
  EXPECT_EQ(other.error(), "in use by another program");
  TtyLine other_line(std::make_shared<TtyDevice>(path_));
  other_line.Configure({9600, 8, 'N', 1});
  EXPECT_FALSE(other_line.Alive());
}

TEST_F(PtyLine, LinesSharingADeviceHandItToTheOneInUse) {
  TtyLine second(device_);
  line_->Configure({9600, 8, 'N', 1});
  second.Configure({9600, 8, 'N', 1});
  ASSERT_EQ(write(master_, "ab", 2), 2);
  pollfd p{device_->fd(), POLLIN, 0};
  poll(&p, 1, 1000);
  EXPECT_FALSE(line_->Receive().has_value());
  EXPECT_EQ(second.Receive(), 'a');
  EXPECT_TRUE(line_->Alive());
}

// The host leaves a line out of pc's service while asking it would change nothing: whenever it
// says so, Receive gives nothing. A line the program has taken whose device is not open is
// always asked (Alive opens it again when it is back); one it has not taken is never.
TEST_F(PtyLine, ALineIsAskedForAByteOnlyWhileItMayHaveOne) {
  TtyLine second(device_);
  EXPECT_FALSE(line_->MayReceive()) << "not taken by the program";
  EXPECT_FALSE(line_->Receive().has_value());
  line_->Configure({9600, 8, 'N', 1});
  EXPECT_FALSE(second.MayReceive()) << "the device is the other line's";
  ASSERT_EQ(write(master_, "ab", 2), 2);
  pollfd p{device_->fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_FALSE(second.MayReceive());
  EXPECT_FALSE(second.Receive().has_value());
  device_->Fill();  // as the host does when its poll finds the device readable
  EXPECT_TRUE(line_->MayReceive()) << "bytes received";
  EXPECT_EQ(line_->Receive(), 'a');
  EXPECT_EQ(line_->Receive(), 'b');
  device_->Fill();  // finds nothing
  EXPECT_FALSE(line_->MayReceive()) << "nothing received, the next read not due yet";
  EXPECT_FALSE(line_->Receive().has_value());
  // A byte the host's poll has not seen is read once a read is due.
  ASSERT_EQ(write(master_, "c", 1), 1);
  for (int tries = 0; tries < 200 && !line_->MayReceive(); ++tries) poll(nullptr, 0, 5);
  EXPECT_TRUE(line_->MayReceive());
  EXPECT_EQ(Drain(1), "c");
}

TEST_F(PtyLine, AVanishedDeviceIsNotAliveAndNothingHangs) {
  line_->Configure({9600, 8, 'N', 1});
  ASSERT_TRUE(line_->Alive());
  close(master_);
  master_ = -1;
  EXPECT_FALSE(line_->Receive().has_value());
  EXPECT_FALSE(device_->IsOpen());
  EXPECT_TRUE(line_->MayReceive()) << "asked, so that it opens the device again when it is back";
  EXPECT_FALSE(line_->Alive());
  EXPECT_NE(device_->error().find("went away"), std::string::npos);
  line_->Transmit('y');  // no effect, no hang
  EXPECT_EQ(line_->ModemStatus(), 0);
}

// A USB adapter pulled and plugged in again comes back at the same path (here a link moved to a
// new pseudo-terminal): the line tells why it went, opens the new device at its next try (once
// a second), programs it as the old one was, and counts it as a new session.
// A link in a directory of its own that names a pseudo-terminal, as ptcsim --link makes it;
// New makes a new pair and points the link at its slave, returning the master.
class PtyLink {
 public:
  PtyLink() {
    char dir_template[] = "/tmp/koba-tty-XXXXXX";
    if (mkdtemp(dir_template)) dir_ = dir_template;
    link = dir_ + "/ptc";
  }
  ~PtyLink() {
    unlink(link.c_str());
    rmdir(dir_.c_str());
  }
  int New() {
    int master = -1, slave;
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return -1;
    close(slave);
    unlink(link.c_str());
    if (symlink(name, link.c_str()) != 0) return -1;
    return master;
  }
  std::string link;

 private:
  std::string dir_;
};

TEST(TtyDevice, ADeviceThatComesBackIsOpenedAgainAsANewSession) {
  PtyLink pty;
  const std::string& link = pty.link;
  const int first = pty.New();
  ASSERT_GE(first, 0);
  auto device = std::make_shared<TtyDevice>(link);
  TtyLine line(device);
  line.Configure({4800, 8, 'N', 1});
  ASSERT_TRUE(line.Alive());
  const uint32_t session = line.Session();
  EXPECT_EQ(line.Fault(), "");

  close(first);
  unlink(link.c_str());
  EXPECT_FALSE(line.Receive().has_value());
  EXPECT_FALSE(line.Alive());
  EXPECT_EQ(line.Fault(), link + ": went away (hung up)");

  const int second = pty.New();
  ASSERT_GE(second, 0);
  usleep(1'050'000);
  ASSERT_TRUE(line.Alive());
  EXPECT_EQ(line.Session(), session + 1);
  EXPECT_EQ(line.Fault(), "");
  struct termios t = {};
  ASSERT_EQ(tcgetattr(second, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B4800);
  line.Transmit('k');
  char got = 0;
  pollfd p{second, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_EQ(read(second, &got, 1), 1);
  EXPECT_EQ(got, 'k');
  close(second);
}

TEST(TtyDevice, APathThatCannotBeOpenedReadsAsNotPresent) {
  auto device = std::make_shared<TtyDevice>("/nonexistent/ttyKOBA");
  TtyLine line(device);
  EXPECT_FALSE(line.Alive());
  // Why it is not there is known before anything has tried to open it.
  EXPECT_EQ(line.Fault(), "/nonexistent/ttyKOBA: No such file or directory");
  line.Configure({9600, 8, 'N', 1});
  EXPECT_FALSE(line.Alive());
  EXPECT_EQ(device->error(), "No such file or directory");
  auto file = std::make_shared<TtyDevice>("/dev/null");
  EXPECT_FALSE(file->Open());
  EXPECT_EQ(file->error(), "not a serial device");
}

}  // namespace
}  // namespace hostreal

namespace hostreal {
namespace {

// Whether a byte reaches the master side within 200 ms (a master without its slave open only
// reports the hang-up).
bool Readable(int master) {
  pollfd p{master, POLLIN, 0};
  char c;
  return poll(&p, 1, 200) == 1 && (p.revents & POLLIN) != 0 && read(master, &c, 1) == 1;
}

// Once the program is ending, a device that went away is not opened again, even when it is
// back (a link such as ptcsim's, renewed): the ending writes only to the device it holds.
TEST(TtyDevice, NoDeviceIsOpenedOnceTheEndingBegan) {
  PtyLink pty;
  const int first = pty.New();
  ASSERT_GE(first, 0);
  auto device = std::make_shared<TtyDevice>(pty.link);
  TtyLine line(device);
  line.Configure({9600, 8, 'N', 1});
  device->StayClosed();
  line.Transmit('a');
  ASSERT_TRUE(Readable(first)) << "the device it holds still takes the ending's bytes";

  close(first);
  EXPECT_FALSE(line.Receive().has_value());
  EXPECT_FALSE(line.Alive());
  const int second = pty.New();
  ASSERT_GE(second, 0);
  usleep(1'050'000);  // past the once-a-second retry
  EXPECT_FALSE(line.Alive());
  line.Transmit('k');
  EXPECT_FALSE(device->IsOpen());
  EXPECT_FALSE(Readable(second));
  close(second);
}

// A raw pseudo-terminal that went away is never opened again by its number: the next one of
// that number belongs to another program.
TEST(TtyDevice, ARawPseudoTerminalThatWentAwayIsNeverOpenedAgain) {
  int master, slave;
  char name[128];
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  close(slave);
  const std::string path = name;
  auto device = std::make_shared<TtyDevice>(path);
  TtyLine line(device);
  line.Configure({9600, 8, 'N', 1});
  ASSERT_TRUE(device->IsOpen());
  close(master);
  EXPECT_FALSE(line.Receive().has_value());
  ASSERT_FALSE(device->IsOpen());

  // Another program's pseudo-terminal of the same number: the kernel gives the lowest free one.
  std::vector<int> held;
  int again = -1;
  for (int i = 0; i < 16 && again < 0; ++i) {
    int m, s;
    char n[128];
    if (openpty(&m, &s, n, nullptr, nullptr) != 0) break;
    close(s);
    (path == n ? again : held.emplace_back()) = m;
  }
  if (again < 0) {
    for (int m : held) close(m);
    GTEST_SKIP() << "no pseudo-terminal of the number " << path << " came up again";
  }
  usleep(1'050'000);  // past the once-a-second retry
  EXPECT_FALSE(line.Alive());
  line.Transmit('k');
  EXPECT_FALSE(device->IsOpen());
  EXPECT_FALSE(Readable(again));
  close(again);
  for (int m : held) close(m);
}

}  // namespace
}  // namespace hostreal
