// ptcsim: the controller stand-in served on a pseudo-terminal, so that a terminal program can
// open it like the serial port of a real PTC.
//
//   ptcsim --link /tmp/ptc [options]      then: koba --port /tmp/ptc

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "ptcsim/realtime.h"
#include "ptcsim/world.h"

namespace {

// Turns command-line options into an Options value, opens a pseudo-terminal pair, publishes the
// slave through a symbolic link and then shuttles bytes between the master and a
// RealtimeController. One loop does the work: it writes what the controller has due, sleeps in
// ppoll until the next due time, input or a signal, and feeds received bytes back in. Signal
// handlers only set g_stop, which the loop tests on each pass, so the link is removed in ordinary
// code after the loop. Setup order matters: the slave is opened and made raw before the link
// appears, and signals are blocked before their handlers are installed.
volatile sig_atomic_t g_stop = 0;
// Only stores a flag, because little else is allowed in a signal handler; the cleanup waits for
// the main loop.
void OnSignal(int) { g_stop = 1; }

// The defaults quoted here are plain text, while the real ones come from the default-constructed
// Options, so a change there has to be repeated here.
const char kUsage[] =
    "usage: ptcsim --link PATH [options]\n"
    "Serves a stand-in for the PTC controller on a pseudo-terminal; PATH becomes a symbolic\n"
    "link to its slave device. Runs until SIGTERM or SIGINT, then removes PATH.\n"
    "\n"
    "  --link PATH         the symbolic link to create (required)\n"
    "  --baud N            serial rate the output is paced at (default 9600)\n"
    "  --seed N            seed of the simulated world (default 1)\n"
    "  --tx-buffer N       transmit buffer in bytes, for XOFF/XON (default 512)\n"
    "  --firmware V        firmware version in the reset banner (default 2.1)\n"
    "  --air-cps N         characters a second over the air (default 30)\n"
    "  --incoming          now and then a station calls us\n"
    "  --incoming-mean S   mean seconds between incoming calls (default 120)\n"
    "  --incoming-after-setup  the first pause counts from the first status request\n"
    "                      after a reset (the terminal program set up and polling)\n"
    "  --silent            fault: answer nothing at all\n"
    "  --no-pactor         fault: the reset banner lacks \"Pactor\"\n"
    "  --garbage           fault: random garbage bytes now and then\n"
    "  --link-loss         fault: links are lost in the middle of a transfer\n"
    "  --phasing           fault: links go through phasing now and then\n"
    "  --start-linked CALL start in a PACTOR link with the station CALL (DL1ABC, G4RTZ, ...), in\n"
    "                      terminal mode 3, as a terminal program that ended without resetting\n"
    "                      the controller leaves it\n"
    "  --trace             print every byte in both directions on stderr\n"
    "  --help              this text\n"
    "\n"
    "Stations that answer a call (any case), by call sign in PACTOR, by SelCall in AMTOR:\n"
    "  DL1ABC DABC   OE3KLM OKLM   G4RTZ GRTZ    PA0WIM PWIM   F6HQP FHQP\n"
    "  SM5LNX SLNX   HB9CVQ HCVQ   OK1FMD OFMD   I2PQR IPQR    DK7XY DKXY\n"
    "A PACTOR call is answered after 2.5 to 6 s, an AMTOR call after 1.5 to 4 s. A call\n"
    "nobody answers gives up after 12 s (PACTOR) or 8 s (AMTOR) with\n"
    "\"*** NO ANSWER FROM CALL\", and the controller is in standby again.\n"
    "With --incoming one of the ten, chosen at random, calls us after a pause drawn evenly\n"
    "between half and one and a half times the mean (60 to 180 s by default), if the\n"
    "controller then waits idle in PACTOR or AMTOR standby with nothing typed; otherwise\n"
    "that call is left out. koba --demo runs with --incoming.\n";

// Accepts a decimal number only if it fills the whole string: "12" gives 12, while "12x" stops at
// the x and an empty string converts nothing, so both fail. Overflow shows only in errno, which is
// why it is cleared first. On failure the value is left untouched.
bool ParseNumber(const char* text, uint64_t& value) {
  char* end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return false;
  value = v;
  return true;
}

// Printable ASCII also gets its character, so 41h sent out appears as "> 41 'A'" but a CR as ">
// 0D".
void Trace(char direction, uint8_t b) {
  if (b >= 0x20 && b < 0x7F) fprintf(stderr, "%c %02X '%c'\n", direction, b, b);
  else fprintf(stderr, "%c %02X\n", direction, b);
}

}  // namespace

int main(int argc, char** argv) {
  ptcsim::Options options;
  std::string link_path;
  bool trace = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Works on the loop's own index: i still names the option when the error is printed, and moves
    // on only after success so that the loop skips the number.
    auto value = [&](uint64_t& out) {
      if (i + 1 >= argc || !ParseNumber(argv[i + 1], out)) {
        fprintf(stderr, "ptcsim: %s needs a number\n", argv[i]);
        exit(2);
      }
      ++i;
    };
    uint64_t n = 0;
    if (arg == "--help" || arg == "-h") {
      fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--link" && i + 1 < argc) {
      link_path = argv[++i];
    } else if (arg == "--firmware" && i + 1 < argc) {
      options.firmware = argv[++i];
    } else if (arg == "--baud") {
      value(n);
      options.baud = static_cast<uint32_t>(n);
    } else if (arg == "--seed") {
      value(n);
      options.seed = n;
    } else if (arg == "--tx-buffer") {
      value(n);
      options.tx_buffer = n;
    } else if (arg == "--air-cps") {
      value(n);
      options.air_cps = static_cast<unsigned>(n);
    } else if (arg == "--incoming-mean") {
      value(n);
      options.incoming_mean_s = static_cast<unsigned>(n);
    } else if (arg == "--incoming") {
      options.incoming_calls = true;
    } else if (arg == "--incoming-after-setup") {
      options.incoming_after_setup = true;
    } else if (arg == "--silent") {
      options.fault_silent = true;
    } else if (arg == "--no-pactor") {
      options.fault_no_pactor = true;
    } else if (arg == "--garbage") {
      options.fault_garbage = true;
    } else if (arg == "--link-loss") {
      options.fault_link_loss = true;
    } else if (arg == "--phasing") {
      options.fault_phasing = true;
    } else if (arg == "--start-linked" && i + 1 < argc) {
      options.start_linked = argv[++i];
      // Checked before any device or link is created, so a wrong call sign leaves nothing behind;
      // argv[i] is already the call here.
      if (!ptcsim::FindStation(options.start_linked, false)) {
        fprintf(stderr, "ptcsim: --start-linked: no station %s in the world (", argv[i]);
        for (const auto& st : ptcsim::Stations()) fprintf(stderr, " %s", st.call);
        fprintf(stderr, " )\n");
        return 2;
      }
    } else if (arg == "--trace") {
      trace = true;
    } else {
      // Options that take a text value also land here when they are the last argument, since their
      // conditions require a following one.
      fprintf(stderr, "ptcsim: unknown or incomplete option %s\n%s", argv[i], kUsage);
      return 2;
    }
  }
  // Tested after the loop so that options may come in any order.
  if (link_path.empty() || options.baud == 0) {
    fputs(kUsage, stderr);
    return 2;
  }

  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    perror("ptcsim: pseudo-terminal");
    return 1;
  }
  const char* slave_name = ptsname(master);
  if (slave_name == nullptr) {
    perror("ptcsim: ptsname");
    return 1;
  }
  // Our own slave descriptor keeps the pair alive while the terminal program closes and reopens
  // the line, so the master never reports a hang-up (and poll never spins on one).
  int slave = open(slave_name, O_RDWR | O_NOCTTY);
  if (slave < 0) {
    perror("ptcsim: open slave");
    return 1;
  }
  // Raw mode stops the slave's line discipline from echoing the controller's output back as input
  // or translating CR and LF. The 9600 set here is nominal; pacing follows options.baud.
  termios tio{};
  tcgetattr(slave, &tio);
  cfmakeraw(&tio);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tcsetattr(slave, TCSANOW, &tio);
  // With a full pty, write must fail at once instead of stalling the loop.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

  struct stat st{};
  // lstat examines the link itself, so a dangling link from an earlier run is found and replaced;
  // stat would follow it and fail, and symlink would then refuse the existing name.
  if (lstat(link_path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      fprintf(stderr, "ptcsim: %s exists and is not a symbolic link\n", link_path.c_str());
      return 1;
    }
    unlink(link_path.c_str());
  }
  if (symlink(slave_name, link_path.c_str()) != 0) {
    perror("ptcsim: symlink");
    return 1;
  }

  // SIGTERM and SIGINT are blocked except inside ppoll, so none is lost between two waits.
  sigset_t blocked, wait_mask;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGHUP);
  // wait_mask receives the mask from before the blocking, which ppoll later restores for the
  // length of each wait.
  sigprocmask(SIG_BLOCK, &blocked, &wait_mask);
  struct sigaction sa{};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  // A closed reader of stdout or stderr would otherwise end the process before the link is
  // removed.
  signal(SIGPIPE, SIG_IGN);

  // Printed once the link exists and flushed because stdout to a pipe is buffered, so a script can
  // wait for this line.
  printf("%s\n", link_path.c_str());
  fflush(stdout);

  ptcsim::RealtimeController ptc(options);
  std::optional<uint8_t> pending;  // a byte the full pty did not take yet
  while (!g_stop) {
    // Everything due goes out first.
    for (;;) {
      // A new byte is fetched only after the previous one was written, which keeps the order and
      // loses none.
      if (!pending) pending = ptc.Read();
      if (!pending) break;
      ssize_t w = write(master, &*pending, 1);
      if (w != 1) break;
      if (trace) Trace('>', *pending);
      pending.reset();
    }

    pollfd pfd{master, POLLIN, 0};
    // Asked for only while a byte waits; an idle pty is writable, and ppoll would return
    // immediately each time.
    if (pending) pfd.events |= POLLOUT;
    timespec timeout{};
    timespec* timeout_ptr = nullptr;
    // With a byte stuck, the controller's next due time is irrelevant and could cause zero-length
    // waits, so only the pty or a signal ends the sleep. Otherwise the microseconds are split:
    // 1,500,000 becomes 1 s and 500,000,000 ns.
    uint64_t next = pending ? ptcsim::RealtimeController::kNever : ptc.NextEventUs();
    if (next != ptcsim::RealtimeController::kNever) {
      timeout.tv_sec = static_cast<time_t>(next / 1'000'000);
      timeout.tv_nsec = static_cast<long>(next % 1'000'000) * 1000;
      timeout_ptr = &timeout;
    }
    int r = ppoll(&pfd, 1, timeout_ptr, &wait_mask);
    if (r < 0) {
      // A signal arrived during the wait; going back to the loop condition tests g_stop.
      if (errno == EINTR) continue;
      perror("ptcsim: poll");
      break;
    }
    if ((pfd.revents & (POLLHUP | POLLERR)) && !(pfd.revents & POLLIN)) {
      // Not expected while our own slave descriptor is open; never turn it into a busy loop.
      timespec pause{0, 100'000'000};
      nanosleep(&pause, nullptr);
    }
    if (pfd.revents & POLLIN) {
      uint8_t buf[256];
      ssize_t n = read(master, buf, sizeof buf);
      // n is signed, so a failed read, -1, runs no iterations. Answers go out on a later pass
      // through ptc.Read.
      for (ssize_t k = 0; k < n; ++k) {
        if (trace) Trace('<', buf[k]);
        ptc.Write(buf[k]);
      }
    }
  }

  // The link goes before the descriptors close, so the path does not outlive the device it names.
  unlink(link_path.c_str());
  close(slave);
  close(master);
  return 0;
}
