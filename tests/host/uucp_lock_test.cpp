// The UUCP lock file beside flock and TIOCEXCL, and the devices koba does not take unnamed.
#include "host/serial/uucp_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/serial/tty_line.h"
#include "host/terminal/real_host.h"

namespace hostreal {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool There(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// The lock file's text for a PID: ten characters, right-aligned, and a newline.
std::string LockText(pid_t pid) {
  std::string digits = std::to_string(pid);
  return std::string(10 - digits.size(), ' ') + digits + "\n";
}

// A PID that no process has: a child's, once it has ended.
pid_t EndedPid() {
  pid_t pid = fork();
  if (pid == 0) _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Counts the opens of a path (the kernel tells every open of a watched node).
struct OpenWatch {
  int fd;
  explicit OpenWatch(const std::string& path) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    inotify_add_watch(fd, path.c_str(), IN_OPEN);
  }
  ~OpenWatch() { close(fd); }
  int Opens() {
    char buf[4096];
    int n = 0;
    for (ssize_t got; (got = read(fd, buf, sizeof buf)) > 0;)
      for (ssize_t at = 0; at < got; ++n)
        at += static_cast<ssize_t>(sizeof(inotify_event) +
                                   reinterpret_cast<inotify_event*>(buf + at)->len);
    return n;
  }
};

class LockedPty : public ::testing::Test {
 protected:
  void SetUp() override {
    int slave;
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
    close(slave);
    path_ = name;
    char tmpl[] = "/tmp/koba-lock-XXXXXX";
    dir_ = mkdtemp(tmpl);
    lock_ = dir_ + "/LCK.." + path_.substr(path_.find_last_of('/') + 1);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
    std::system(("rm -rf " + dir_).c_str());
  }
  void PlaceLock(const std::string& text) { std::ofstream(lock_, std::ios::binary) << text; }

  int master_ = -1;
  std::string path_, dir_, lock_;
};

TEST_F(LockedPty, TheLockFileIsWrittenWhileOpenAndRemovedAtClose) {
  TtyDevice device(path_, {dir_});
  ASSERT_TRUE(device.Open());
  EXPECT_EQ(device.lock_file(), lock_);
  EXPECT_EQ(Slurp(lock_), LockText(getpid()));
  struct stat st;
  ASSERT_EQ(stat(lock_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  device.Close();
  EXPECT_FALSE(There(lock_));
  // Nothing else is left in the directory (the file is written under a name of its own first).
  EXPECT_EQ(std::system(("test -z \"$(ls -A " + dir_ + ")\"").c_str()), 0);
}

TEST_F(LockedPty, ALockOfALiveProcessKeepsTheDeviceUnopened) {
  struct Case {
    const char* name;
    std::string text;
  };
  // PID 1 lives as long as the machine; old programs wrote the PID as four binary bytes.
  const int32_t one = 1;
  const Case cases[] = {
      {"Ascii", LockText(1)},
      {"AsciiWithoutPadding", "1\n"},
      {"Binary", std::string(reinterpret_cast<const char*>(&one), 4)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceLock(c.text);
    OpenWatch watch(path_);
    TtyDevice device(path_, {dir_});
    EXPECT_FALSE(device.Open());
    EXPECT_EQ(watch.Opens(), 0) << "the device was opened although it was locked";
    EXPECT_NE(device.error().find("(PID 1, lock file " + lock_ + ")"), std::string::npos)
        << device.error();
    EXPECT_EQ(device.error().rfind("in use by ", 0), 0u) << device.error();
    EXPECT_EQ(Slurp(lock_), c.text);  // another program's lock is left as it is
  }
}

TEST_F(LockedPty, AStaleLockIsRemovedAndTaken) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {{"EndedProcess", LockText(EndedPid())}, {"Unreadable", "garbage\n"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PlaceLock(c.text);
    TtyDevice device(path_, {dir_});
    ASSERT_TRUE(device.Open()) << device.error();
    EXPECT_EQ(Slurp(lock_), LockText(getpid()));
  }
}

TEST_F(LockedPty, ASecondKobaIsTold) {
  TtyDevice first(path_, {dir_});
  ASSERT_TRUE(first.Open());
  TtyDevice second(path_, {dir_});
  EXPECT_FALSE(second.Open());
  EXPECT_EQ(second.error(),
            "in use by koba itself (PID " + std::to_string(getpid()) + ", lock file " + lock_ + ")");
  second.Close();
  EXPECT_TRUE(There(lock_)) << "the second one removed the first one's lock";
}

TEST_F(LockedPty, TheDirectoriesInTheirOrder) {
  // A directory that is not there, or cannot be written, gives way to the next one; one that
  // is a link to another counts once.
  const std::string second = dir_ + "/second", alias = dir_ + "/alias";
  ASSERT_EQ(mkdir(second.c_str(), 0755), 0);
  ASSERT_EQ(symlink(second.c_str(), alias.c_str()), 0);
  const std::string name = lock_.substr(lock_.find_last_of('/') + 1);
  {
    TtyDevice device(path_, {dir_ + "/missing", second, alias});
    ASSERT_TRUE(device.Open());
    EXPECT_EQ(device.lock_file(), second + "/" + name);
  }
  EXPECT_FALSE(There(second + "/" + name));
  // A lock held in any of the directories counts, not only in the one written.
  std::ofstream(alias + "/" + name) << LockText(1);
  TtyDevice device(path_, {dir_, alias});
  EXPECT_FALSE(device.Open());
  EXPECT_FALSE(There(lock_));
}

TEST_F(LockedPty, ALinkLocksTheTtyItLeadsTo) {
  const std::string link = dir_ + "/usb-PTC-if00";
  ASSERT_EQ(symlink(path_.c_str(), link.c_str()), 0);
  EXPECT_EQ(UucpLock::FileName(link), lock_.substr(lock_.find_last_of('/') + 1));
  TtyDevice device(link, {dir_});
  ASSERT_TRUE(device.Open());
  EXPECT_EQ(device.lock_file(), lock_);
}

TEST_F(LockedPty, ADeviceThatHangsUpLeavesNoLock) {
  auto device = std::make_shared<TtyDevice>(path_, std::vector<std::string>{dir_});
  TtyLine line(device);
  line.Configure({9600, 8, 'N', 1});
  ASSERT_TRUE(There(lock_));
  close(master_);
  master_ = -1;
  device->Fill();
  EXPECT_FALSE(device->IsOpen());
  EXPECT_FALSE(There(lock_));
}

TEST_F(LockedPty, AnEndingThatCannotUnwindRemovesTheLock) {
  TtyDevice device(path_, {dir_});
  ASSERT_TRUE(device.Open());
  // A child that ends so before it runs its program (it has the same handlers) leaves the
  // parent's lock alone.
  pid_t child = fork();
  if (child == 0) {
    ReleaseUucpLocksNow();
    _exit(0);
  }
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(There(lock_));
  ReleaseUucpLocksNow();
  EXPECT_FALSE(There(lock_));
}

// The kernel console (console=ttyS0) is taken only when named.
TEST(UnnamedDevices, TheKernelConsoleIsNeverTakenUnnamed) {
  char tmpl[] = "/tmp/koba-sys-XXXXXX";
  const std::string root = mkdtemp(tmpl);
  std::system(("mkdir -p " + root + "/sys/class/tty/console " + root + "/proc").c_str());
  std::ofstream(root + "/sys/class/tty/console/active") << "ttyS0\n";
  unsetenv("KOBA_COM1");
  RealHostOptions options;
  options.roots = {root + "/sys", root + "/dev", root + "/proc"};
  options.lock_dirs = {root};
  const bool real_ttys0 = There("/dev/ttyS0");
  OpenWatch watch("/dev/ttyS0");
  {
    RealHost host(options);
    pc::SerialLine* line = host.Line(1);
    EXPECT_FALSE(line->Alive());
    line->Configure({9600, 8, 'N', 1});
    line->Transmit('x');
    EXPECT_FALSE(line->Alive());
    EXPECT_EQ(line->Fault(),
              "/dev/ttyS0: the kernel console; name it with --port to use it");
  }
  if (real_ttys0) {
    EXPECT_EQ(watch.Opens(), 0);
  }
  std::system(("rm -rf " + root).c_str());
}

}  // namespace
}  // namespace hostreal
