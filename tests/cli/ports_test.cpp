// koba --ports on a fake sysfs, /proc and /dev tree.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/ports.h"

namespace {

// Builds a small system tree in a temporary directory of its own, so that tests need no real
// hardware and don't affect each other. The helpers take paths relative to root and create the
// directories above them.
struct FakeTree {
  std::string root;
  hostreal::SystemRoots roots;
  FakeTree() {
    // An array, not a pointer to a literal, because mkdtemp writes the chosen name over the X's.
    char tmpl[] = "/tmp/koba-ports-XXXXXX";
    root = mkdtemp(tmpl);
    roots = {root + "/sys", root + "/dev", root + "/proc"};
    Dir("sys/class/tty");
    Dir("dev/serial/by-id");
    Dir("proc");
    Dir("lock");
  }
  ~FakeTree() { std::system(("rm -rf " + root).c_str()); }
  void Dir(const std::string& path) { std::system(("mkdir -p '" + root + "/" + path + "'").c_str()); }
  // The path needs at least one '/', since the part before the last one is made as a directory.
  // The stream is a temporary, so the file is written and closed when the call returns.
  void Write(const std::string& path, const std::string& text) {
    Dir(path.substr(0, path.find_last_of('/')));
    std::ofstream(root + "/" + path) << text;
  }
  // The target is stored as given and need not exist, so relative links work as well. A failing
  // ASSERT leaves this helper but not the test that called it.
  void Link(const std::string& target, const std::string& path) {
    Dir(path.substr(0, path.find_last_of('/')));
    ASSERT_EQ(symlink(target.c_str(), (root + "/" + path).c_str()), 0) << path;
  }
  // A device node stand-in: a FIFO, so that an open would show (and a read would block).
  void Node(const std::string& name) { ASSERT_EQ(mkfifo((roots.dev + "/" + name).c_str(), 0600), 0); }

  // A tty as the kernel shows it: the class entry links to the tty's directory under devices/,
  // whose "device" links to the device it belongs to.
  void Tty(const std::string& name, const std::string& device_dir, const std::string& type = "") {
    // For ttyS0 on pnp0/00:00/00:00:0/00:00:0.0 this is that path followed by /tty/ttyS0.
    const std::string tty_dir = device_dir + "/tty/" + name;
    Dir("sys/devices/" + tty_dir);
    Link(root + "/sys/devices/" + device_dir, "sys/devices/" + tty_dir + "/device");
    Link(root + "/sys/devices/" + tty_dir, "sys/class/tty/" + name);
    // Without a type no such file is made, as for the USB ttys below. In the expected listings
    // type 4 reads as a 16550A, and 0 stands for a port with no UART.
    if (!type.empty()) Write("sys/devices/" + tty_dir + "/type", type + "\n");
  }
  // The driver's name is the last part of the link's target, and its bus stands in the path before
  // it.
  void Driver(const std::string& device_dir, const std::string& bus, const std::string& name) {
    Dir("sys/bus/" + bus + "/drivers/" + name);
    Link(root + "/sys/bus/" + bus + "/drivers/" + name, "sys/devices/" + device_dir + "/driver");
  }

  void Attributes(const std::string& device_dir,
                  std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values)
      Write("sys/devices/" + device_dir + "/" + name, std::string(value) + "\n");
  }

  // The machine of the tests: a console UART ttyS0 (serial-base port devices under a pnp
  // controller, as recent kernels show it), ttyS1 without a UART, ttyS10, an FTDI adapter with
  // its by-id link, an Arduino on cdc_acm, and a virtual console without a device.
  void Machine() {
    for (const char* n : {"00:00:0.0", "00:01:0.0"}) {
      // From "00:00:0.0" the first 5 characters give 00:00 and the first 7 give 00:00:0, so the
      // port is pnp0/00:00/00:00:0/00:00:0.0.
      std::string port = std::string("pnp0/") + std::string(n, 5) + "/" + std::string(n, 7) + "/" + n;
      Dir("sys/devices/" + port);
      Driver(port, "serial-base", "port");
      Driver(port.substr(0, port.find_last_of('/')), "serial-base", "ctrl");
      // The search from 5 skips the slash of "pnp0/" and cuts at the next one, leaving pnp0/00:00.
      // The listing must name this driver, "serial", and look past the "port" and "ctrl" levels
      // below it.
      Driver(port.substr(0, port.find('/', 5)), "pnp", "serial");
    }
    Tty("ttyS0", "pnp0/00:00/00:00:0/00:00:0.0", "4");
    Tty("ttyS1", "platform/serial8250/serial8250:0/serial8250:0.1", "0");
    Tty("ttyS10", "pnp0/00:01/00:01:0/00:01:0.0", "4");
    const std::string usb = "pci0000:00/0000:00:14.0/usb1/1-1";
    // The adapter's tty hangs one level deeper than that of the Arduino, so the directory with the
    // vendor's data lies two levels above its device here and one level above it there.
    Tty("ttyUSB0", usb + "/1-1:1.0/ttyUSB0");
    Driver(usb + "/1-1:1.0/ttyUSB0", "usb-serial", "ftdi_sio");
    Attributes(usb, {{"idVendor", "0403"}, {"idProduct", "6001"}, {"manufacturer", "FTDI"},
                     {"product", "FT232R USB UART"}, {"serial", "A12345"}});
    const std::string acm = "pci0000:00/0000:00:14.0/usb1/1-2";
    Tty("ttyACM0", acm + "/1-2:1.0");
    Driver(acm + "/1-2:1.0", "usb", "cdc_acm");
    Attributes(acm, {{"idVendor", "2341"}, {"idProduct", "0043"}, {"product", "Arduino Uno"}});
    Dir("sys/devices/virtual/tty/tty1");
    Link(root + "/sys/devices/virtual/tty/tty1", "sys/class/tty/tty1");
    Write("sys/devices/pnp0/00:00/00:00:0/00:00:0.0/tty/ttyS0/console", "Y\n");
    // An N shows that the content of the file counts, not its presence.
    Write("sys/devices/pnp0/00:01/00:01:0/00:01:0.0/tty/ttyS10/console", "N\n");
    // All six get a node, so when ttyS1 and tty1 are absent from the listing it is because of what
    // sysfs says, not for want of a node.
    for (const char* n : {"ttyS0", "ttyS1", "ttyS10", "ttyUSB0", "ttyACM0", "tty1"}) Node(n);
    Link("../../ttyUSB0", "dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0");
  }
};

std::string List(const kobacli::PortsQuery& query) {
  std::ostringstream out;
  kobacli::ListPorts(query, out);
  return out.str();
}

TEST(Ports, ListsFromSysfsWithoutOpeningADevice) {
  FakeTree t;
  t.Machine();
  // Watching starts after the tree is built, so making the nodes leaves no events. Nonblocking,
  // because the read below would otherwise wait for ever if nothing had happened.
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, t.roots.dev.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY), 0);
  // A live program holds ttyUSB0 by its lock file; the one of ttyS10 is stale, and stays, as
  // a listing changes nothing.
  t.Write("lock/LCK..ttyUSB0", "         1\n");
  // Yields a process number that has just ceased to exist. The waitpid matters: until it is
  // collected, an ended child still counts as a process and the lock would not look stale. _exit
  // keeps the child from running the test program's own clean-up.
  pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  t.Write("lock/LCK..ttyS10", std::to_string(ended) + "\n");
  std::string init;
  // The name of process 1 differs between machines and containers, so it is read from the real
  // /proc; the fake one has no processes.
  std::getline(std::ifstream("/proc/1/comm"), init);
  // A value from the user's environment would replace the default that the last line expects.
  unsetenv("KOBA_COM1");
  kobacli::PortsQuery query;
  query.roots = t.roots;
  query.lock_dirs = {t.root + "/lock"};
  const std::string& d = t.roots.dev;
  // The order is by name, with the by-id link indented below its device. The stale lock of ttyS10
  // adds nothing to its line. The default is printed as the real /dev/ttyS0, not as a path under
  // the fake root.
  EXPECT_EQ(List(query),
            d + "/ttyACM0  cdc_acm, USB 2341:0043 Arduino Uno\n" +
            d + "/ttyS0  serial, UART 16550A, the kernel console\n" +
            d + "/ttyS10  serial, UART 16550A\n" +
            d + "/ttyUSB0  ftdi_sio, USB 0403:6001 FTDI FT232R USB UART, serial number A12345, " +
            "in use by " + init + " (PID 1, lock file " + t.root + "/lock/LCK..ttyUSB0)\n" +
            "  " + d + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0\n" +
            "koba would use COM1: /dev/ttyS0, but takes it only when --port or KOBA_COM1 names "
            "it: the kernel console\n");
  // Reading the directory itself is an open of the directory; no node in it was opened.
  char events[4096];
  ssize_t n = read(watch, events, sizeof events);
  // With no events the read gives -1 and the loop does not run.
  for (ssize_t at = 0; n > 0 && at < n;) {
    auto* e = reinterpret_cast<inotify_event*>(events + at);
    EXPECT_TRUE(e->mask & IN_ISDIR) << "opened " << (e->len ? e->name : "?");
    // Events differ in size: the name follows the fixed part and takes len bytes, padding
    // included.
    at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
  }
  close(watch);
  EXPECT_EQ(access((t.root + "/lock/LCK..ttyS10").c_str(), F_OK), 0);
}

TEST(Ports, TheDeviceKobaWouldUse) {
  FakeTree t;
  t.Machine();
  const std::string& d = t.roots.dev;
  struct Case {
    const char* name;
    int com;
    std::string port, env, want;
  };
  // A device that was named, by option or by environment, is taken without objection even if it is
  // the console or is not there; the reasons against it are raised just for the default.
  const Case cases[] = {
      {"ConsoleNamed", 1, d + "/ttyS0", "", "koba would use COM1: " + d + "/ttyS0\n"},
      {"ConsoleByEnvironment", 1, "", d + "/ttyS0", "koba would use COM1: " + d + "/ttyS0\n"},
      {"ByIdLink", 1, d + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0", "",
       "koba would use COM1: " + d + "/serial/by-id/usb-FTDI_FT232R_USB_UART_A12345-if00-port0\n"},
      {"Missing", 2, d + "/ttyUSB7", "", "koba would use COM2: " + d + "/ttyUSB7 (not there)\n"},
      {"DefaultWithoutUart", 2, "", "",
       "koba would use COM2: /dev/ttyS1, but takes it only when --port or KOBA_COM2 names it: "
       "no UART behind it\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string var = "KOBA_COM" + std::to_string(c.com);
    // An empty env means that the variable is not set at all, so nothing from outside reaches the
    // case.
    if (c.env.empty())
      unsetenv(var.c_str());
    else
      setenv(var.c_str(), c.env.c_str(), 1);
    kobacli::PortsQuery query;
    query.roots = t.roots;
    query.lock_dirs = {t.root + "/lock"};
  query.lock_dirs = {t.root + "/lock"};
    query.com = c.com;
    query.port = c.port;
    std::string out = List(query);
    // Cleared before the checks, so that the next case and later tests don't inherit it.
    unsetenv(var.c_str());
    // Compares from the verdict to the end; the listing before it has its own test.
    EXPECT_EQ(out.substr(out.find("koba would use")), c.want);
  }
}

TEST(Ports, OnlyAConsoleIsNoDeviceToUse) {
  FakeTree t;
  t.Tty("ttyS0", "pnp0/00:00/00:00:0/00:00:0.0", "4");
  // Here the console is known from /proc/consoles alone, as the tty has no console file. No driver
  // is linked either, so its line starts with the UART.
  t.Write("proc/consoles", "ttyS0                -W- (EC p a)    4:64\n");
  unsetenv("KOBA_COM1");
  kobacli::PortsQuery query;
  query.roots = t.roots;
  query.lock_dirs = {t.root + "/lock"};
  query.port = "/nowhere/tty";
  EXPECT_EQ(List(query), t.roots.dev + "/ttyS0  UART 16550A, the kernel console\n" +
                             "no serial device to use (koba --demo runs with the built-in "
                             "controller stand-in)\n"
                             "koba would use COM1: /nowhere/tty (not there)\n");
}

TEST(Ports, WithoutSysfsTheNamesUnderDevAreListed) {
  FakeTree t;
  // Leaves just the names under dev to go by. The virtual console tty1 is still left out, and the
  // by-id link comes first, with the last part of its target.
  std::system(("rm -rf '" + t.roots.sys + "'").c_str());
  for (const char* n : {"ttyUSB0", "ttyS0", "tty1", "ttyACM1"}) t.Node(n);
  t.Link("../../ttyUSB0", "dev/serial/by-id/usb-PTC-if00");
  kobacli::PortsQuery query;
  query.roots = t.roots;
  query.lock_dirs = {t.root + "/lock"};
  query.port = t.roots.dev + "/ttyUSB0";
  unsetenv("KOBA_COM1");
  const std::string& d = t.roots.dev;
  EXPECT_EQ(List(query), d + "/serial/by-id/usb-PTC-if00 -> ttyUSB0\n" + d + "/ttyACM1\n" + d +
                             "/ttyS0\n" + d + "/ttyUSB0\n" + "(no " + t.roots.sys +
                             "/class/tty: nothing more is known of them)\n"
                             "koba would use COM1: " + d + "/ttyUSB0\n");
}

TEST(Ports, EachSourceOfTheConsoleCounts) {
  struct Case {
    const char* name;
    std::string file, text;
  };
  // Each case uses one source and names ttyS2 in it; the other sources are absent from the tree.
  const Case cases[] = {
      {"ConsoleActive", "sys/class/tty/console/active", "tty0 ttyS2\n"},
      {"ProcConsoles", "proc/consoles", "tty0                 -WU (E  p  )    4:1\n"
                                        "ttyS2                -W- (E  p a)    4:66\n"},
      {"ConsoleAttribute", "sys/devices/pnp0/00:02/00:02:0/00:02:0.0/tty/ttyS2/console", "Y\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tree for each case, or the source of the one before would still name ttyS2 and hide a
    // failure.
    FakeTree t;
    t.Tty("ttyS2", "pnp0/00:02/00:02:0/00:02:0.0", "4");
    // Has the same kind of UART as ttyS2 but is named by no source, so a refusal can only come
    // from the console.
    t.Tty("ttyS3", "pnp0/00:03/00:03:0/00:03:0.0", "4");
    t.Write(c.file, c.text);
    auto consoles = hostreal::ConsoleTtys(t.roots);
    EXPECT_EQ(consoles.count("ttyS2"), 1u);
    EXPECT_EQ(consoles.count("ttyS3"), 0u);
    // The directory does not exist: the device is judged by the last part of its path.
    EXPECT_EQ(hostreal::UnnamedDeviceRefusal(t.roots, "/nowhere/ttyS2"), "the kernel console");
    EXPECT_EQ(hostreal::UnnamedDeviceRefusal(t.roots, "/nowhere/ttyS3"), "");
  }
}

}  // namespace
