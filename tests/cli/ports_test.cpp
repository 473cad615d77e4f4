// koba --ports on a fake device tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/ports.h"

namespace {

struct FakeDev {
  std::string root;
  FakeDev() {
    char tmpl[] = "/tmp/koba-ports-XXXXXX";
    root = mkdtemp(tmpl);
  }
  ~FakeDev() { std::system(("rm -rf " + root).c_str()); }
  void Touch(const std::string& name) { std::ofstream(root + "/" + name) << ""; }
};

TEST(Ports, ListsDevicesLinksAndTheOneKobaWouldUse) {
  FakeDev dev;
  mkdir((dev.root + "/serial").c_str(), 0755);
  mkdir((dev.root + "/serial/by-id").c_str(), 0755);
  for (const char* n : {"ttyUSB1", "ttyUSB0", "ttyACM0", "ttyS0", "ttyS1", "ttyS10", "ttyS2", "tty1"})
    dev.Touch(n);
  ASSERT_EQ(symlink("../../ttyUSB0", (dev.root + "/serial/by-id/usb-FTDI_PTC-if00").c_str()), 0);
  kobacli::PortsQuery query;
  query.dev = dev.root;
  query.com = 2;
  query.uart_answers = [&](const std::string& path) {
    return path == dev.root + "/ttyS1" || path == dev.root + "/ttyS10";
  };
  unsetenv("KOBA_COM2");
  std::ostringstream out;
  kobacli::ListPorts(query, out);
  const std::string& r = dev.root;
  EXPECT_EQ(out.str(), r + "/serial/by-id/usb-FTDI_PTC-if00 -> " + r + "/ttyUSB0\n" +
                           r + "/ttyUSB0\n" + r + "/ttyUSB1\n" + r + "/ttyACM0\n" + r +
                           "/ttyS1\n" + r + "/ttyS10\n" +
                           "koba would use COM2: /dev/ttyS1" +
                           (access("/dev/ttyS1", F_OK) == 0 ? "" : " (not there)") + "\n");

  query.port = r + "/serial/by-id/usb-FTDI_PTC-if00";
  out.str("");
  kobacli::ListPorts(query, out);
  EXPECT_NE(out.str().find("koba would use COM2: " + query.port + "\n"), std::string::npos);
  query.port = r + "/ttyUSB7";
  out.str("");
  kobacli::ListPorts(query, out);
  EXPECT_NE(out.str().find("koba would use COM2: " + query.port + " (not there)\n"),
            std::string::npos);
}

TEST(Ports, AnEmptyTreeSaysSo) {
  FakeDev dev;
  kobacli::PortsQuery query;
  query.dev = dev.root;
  query.port = "/nowhere/tty";
  std::ostringstream out;
  unsetenv("KOBA_COM1");
  kobacli::ListPorts(query, out);
  EXPECT_EQ(out.str(), "no serial devices found\nkoba would use COM1: /nowhere/tty (not there)\n");
}

}  // namespace
