/*
 * Runs serial ports over ttys that several TtyLines may share. TtyDevice holds the descriptor, the
 * locks and both byte queues; a TtyLine keeps one port's wanted settings and acts on the device
 * once Claim has made it the owner. Claim opens the device if need be and applies the line's
 * settings when the owner changes. A read or write error that shows the device gone leads to Lost,
 * which closes it and clears the owner; later calls on a claimed line then try to open it again,
 * at most once a second.
 */
#include "host/serial/tty_line.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/posix/real_clock.h"

namespace hostreal {
namespace {

constexpr uint64_t kRetryUs = 1000000;
// A device the host's poll has not reported readable is read at most this often (a byte takes
// about 1 ms at 9600 baud).
constexpr uint64_t kUnpolledFillUs = 2000;
// After a read that found nothing: the longest wait the host sleeps through without looking at
// the line, so that a sequence of short waits still reads what came meanwhile.
constexpr uint64_t kQuietFillUs = 20000;
constexpr size_t kMaxQueuedOutput = 1 << 16;

uint64_t MonotonicUs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000u + static_cast<uint64_t>(ts.tv_nsec) / 1000u;
}

speed_t StandardSpeed(uint32_t baud) {
  switch (baud) {
    case 50: return B50;
    case 75: return B75;
    case 110: return B110;
    case 134: return B134;
    case 150: return B150;
    case 200: return B200;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 1800: return B1800;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B0;
  }
}

std::string OpenError(int err) {
  switch (err) {
    case EBUSY:
    case EWOULDBLOCK:
      return "in use by another program";
    case EACCES:
    case EPERM:
      return "permission denied (is the user in the dialout group?)";
    case ENOTTY:
      return "not a serial device";
    default:
      return std::strerror(err);
  }
}

// /dev/pts/N itself, not a link that names it.
bool RawPseudoTerminal(const std::string& path) {
  static const std::string kPts = "/dev/pts/";
  if (path.compare(0, kPts.size(), kPts) != 0 || path.size() == kPts.size()) return false;
  for (size_t i = kPts.size(); i < path.size(); ++i)
    if (path[i] < '0' || path[i] > '9') return false;
  return true;
}

}  // namespace

bool MakeRaw(struct termios& t, const pc::LineParams& p) {
  cfmakeraw(&t);
  t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK | PARMRK | ISTRIP);
  t.c_iflag |= IGNBRK;
  // Hardware flow control is off, so RTS stays as SetControl left it, and CLOCAL keeps a dropped
  // carrier from hanging up the port.
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  t.c_cflag |= CLOCAL | CREAD;
  switch (p.data_bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (p.parity) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    // CMSPAR fixes the parity bit: at 1 with PARODD (mark), at 0 without it (space).
    case 'M': t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (p.stop_bits == 2) t.c_cflag |= CSTOPB;
  // One byte or more per read; with O_NONBLOCK an empty read is EAGAIN and 0 means hung up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  speed_t speed = StandardSpeed(p.baud);
  // A rate without a constant gets 38400 for now and a false result, upon which Apply sets the
  // real one.
  cfsetispeed(&t, speed == B0 ? B38400 : speed);
  cfsetospeed(&t, speed == B0 ? B38400 : speed);
  return speed != B0;
}

// --- TtyDevice

TtyDevice::TtyDevice(std::string path, std::vector<std::string> lock_dirs)
    : path_(std::move(path)), lock_(std::move(lock_dirs)) {}

void TtyDevice::Refuse(std::string why) {
  refusal_ = std::move(why);
  error_ = refusal_;
}

TtyDevice::~TtyDevice() { Close(); }

std::string TtyDevice::History() const {
  std::string out;
  for (const auto& h : history_) out += (out.empty() ? "" : "; then ") + h;
  return out;
}

void TtyDevice::Note(const std::string& why) {
  error_ = why;
  // Only a change of reason is kept, so a retry every second does not grow the list: a, a, b, a
  // becomes "a; then b; then a".
  if (history_.empty() || history_.back() != why) history_.push_back(why);
}

bool TtyDevice::Open() {
  if (fd_ >= 0) return true;
  if (stay_closed_) return false;
  if (!refusal_.empty()) {
    Note(refusal_);
    return false;
  }
  // Asked before the open: opening a tty raises DTR, which alone resets some devices.
  if (std::string held = lock_.HeldBy(path_); !held.empty()) {
    Note(held);
    return false;
  }
  int fd = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Note(OpenError(errno));
    return false;
  }
  struct termios t;
  if (tcgetattr(fd, &t) != 0) {
    Note(OpenError(ENOTTY));
    close(fd);
    return false;
  }
  // The flock stops programs that also ask for one, TIOCEXCL makes the kernel refuse later opens
  // by ordinary users, and lock_ is taken last. fd_ is set only when no refusal is left, so a
  // failed Open leaves the device closed.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    Note(OpenError(errno == EWOULDBLOCK ? EBUSY : errno));
    close(fd);
    return false;
  }
  ioctl(fd, TIOCEXCL);
  if (std::string why; !lock_.Take(path_, why)) {
    Note(why);
    close(fd);
    return false;
  }
  saved_ = t;
  saved_ok_ = true;
  fd_ = fd;
  ++opens_;
  lost_why_.clear();
  owner = nullptr;
  in_.clear();
  out_.clear();
  int bits;
  modem_lines_ = ioctl(fd_, TIOCMGET, &bits) == 0;
  error_.clear();
  Apply(pc::LineParams{9600, 8, 'N', 1});
  return true;
}

void TtyDevice::Close() {
  if (fd_ < 0) return;
  if (saved_ok_) tcsetattr(fd_, TCSANOW, &saved_);
  close(fd_);
  fd_ = -1;
  owner = nullptr;
  lock_.Release();
}

void TtyDevice::Lost(const std::string& why) {
  Note(why);
  // The kernel hands out a pts number again, so after a loss the same path may be another
  // program's terminal. A link is not barred, as it can be pointed at the new terminal.
  if (RawPseudoTerminal(path_)) stay_closed_ = true;
  lost_why_ = why;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  lock_.Release();
  saved_ok_ = false;
  owner = nullptr;
  in_.clear();
  out_.clear();
}

bool TtyDevice::Exists(uint64_t now_us) {
  if (stay_closed_) return false;
  if (!checked_once_ || now_us - exists_checked_us_ >= kRetryUs) {
    struct stat st;
    const bool found = refusal_.empty() && stat(path_.c_str(), &st) == 0;
    // errno counts only if stat ran and failed, the last case of the chain below; it is saved
    // before another call can change it.
    const int err = errno;
    exists_ = found && S_ISCHR(st.st_mode);
    // Until the device has been tried, the reason it is not there is what the look found.
    if (opens_ == 0 && history_.empty())
      error_ = exists_             ? std::string()
               : !refusal_.empty() ? refusal_
               : found             ? "not a serial device"
                                   : std::strerror(err);
    exists_checked_us_ = now_us;
    checked_once_ = true;
  }
  return exists_;
}

void TtyDevice::Apply(const pc::LineParams& p) {
  if (fd_ < 0 || p.baud == 0) return;
  struct termios t;
  if (tcgetattr(fd_, &t) != 0) return;
  bool standard = MakeRaw(t, p);
  tcsetattr(fd_, TCSANOW, &t);
  // This must follow tcsetattr, which would put back the 38400 from MakeRaw: a port set to 31250
  // baud runs at 38400 for a moment.
  if (!standard) SetCustomBaud(fd_, p.baud);
}

void TtyDevice::SetControl(bool dtr, bool rts) {
  if (fd_ < 0 || !modem_lines_) return;
  int bits;
  if (ioctl(fd_, TIOCMGET, &bits) != 0) return;
  bits = dtr ? bits | TIOCM_DTR : bits & ~TIOCM_DTR;
  bits = rts ? bits | TIOCM_RTS : bits & ~TIOCM_RTS;
  ioctl(fd_, TIOCMSET, &bits);
}

uint8_t TtyDevice::ModemStatus() {
  if (fd_ < 0) return 0;
  int bits;
  // A pseudo-terminal has no modem lines: as if a three-wire cable looped CTS and DSR.
  if (!modem_lines_ || ioctl(fd_, TIOCMGET, &bits) != 0) return pc::kCts | pc::kDsr;
  uint8_t s = 0;
  if (bits & TIOCM_CTS) s |= pc::kCts;
  if (bits & TIOCM_DSR) s |= pc::kDsr;
  if (bits & TIOCM_RNG) s |= pc::kRi;
  if (bits & TIOCM_CAR) s |= pc::kDcd;
  return s;
}

void TtyDevice::Fill() {
  filled_us_ = MonotonicUs();
  found_nothing_ = true;
  while (fd_ >= 0) {
    uint8_t buf[4096];
    ssize_t n = read(fd_, buf, sizeof buf);
    if (n > 0) {
      found_nothing_ = false;
      in_.insert(in_.end(), buf, buf + n);
      // A short read means the line is drained, which saves a read that would only return EAGAIN.
      if (static_cast<size_t>(n) < sizeof buf) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    Lost(n == 0 ? "went away (hung up)" : std::string("went away: ") + std::strerror(errno));
  }
}

bool TtyDevice::ReadDue() const {
  // After a fill at 1000000 that found nothing the next is due at 1020000, after one that found
  // bytes at 1002000.
  return hostposix::MonotonicReached(filled_us_ + (found_nothing_ ? kQuietFillUs : kUnpolledFillUs));
}

std::optional<uint8_t> TtyDevice::Receive() {
  if (in_.empty() && ReadDue()) Fill();
  if (in_.empty()) return std::nullopt;
  uint8_t b = in_.front();
  in_.pop_front();
  return b;
}

void TtyDevice::Transmit(uint8_t byte) {
  if (fd_ < 0) return;
  sent_us_ = MonotonicUs();
  // Once 65536 bytes wait, further ones are dropped. A byte goes through the queue even when the
  // device is free, so it cannot overtake older ones.
  if (out_.size() < kMaxQueuedOutput) out_.push_back(byte);
  Flush();
}

void TtyDevice::Flush() {
  while (fd_ >= 0 && !out_.empty()) {
    uint8_t buf[512];
    size_t n = 0;
    for (auto it = out_.begin(); it != out_.end() && n < sizeof buf; ++it) buf[n++] = *it;
    ssize_t w = write(fd_, buf, n);
    if (w > 0) {
      // A write may take less than it was offered: with 100 of 512 bytes taken, the other 412 lead
      // the next round.
      out_.erase(out_.begin(), out_.begin() + w);
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    Lost(std::string("went away: ") + std::strerror(w < 0 ? errno : EIO));
  }
}

// --- TtyLine

TtyLine::TtyLine(std::shared_ptr<TtyDevice> device) : device_(std::move(device)) {}

bool TtyLine::Claim() {
  if (!device_->IsOpen()) {
    uint64_t now = MonotonicUs();
    // The first claim tries at once; after a failed try at 5000000 the next waits until 6000000,
    // so frequent calls do not open the device over and over.
    if (claimed_ && now < retry_us_) return false;
    claimed_ = true;
    retry_us_ = now + kRetryUs;
    if (!device_->Open()) return false;
  }
  claimed_ = true;
  // Open clears the owner, so this also runs after a reopening; settings made while another line
  // held the device, or while it was gone, take effect here.
  if (device_->owner != this) {
    device_->owner = this;
    if (params_) device_->Apply(*params_);
    if (control_) device_->SetControl(control_->first, control_->second);
  }
  return true;
}

bool TtyLine::Alive() {
  if (device_->IsOpen()) return true;
  // A claimed line tries to get its device back; one not yet claimed only asks below whether it
  // exists, since opening it would raise DTR.
  if (claimed_) return Claim();
  return device_->Exists(MonotonicUs());
}

void TtyLine::Configure(const pc::LineParams& params) {
  params_ = params;
  // Asked before Claim: a line that gains the device there has had params_ applied by Claim
  // already, and only one that held it before must apply them here. SetControl does the same.
  bool owned = Owns();
  if (Claim() && owned) device_->Apply(params);
}

void TtyLine::SetControl(bool dtr, bool rts) {
  control_ = std::make_pair(dtr, rts);
  bool owned = Owns();
  if (Claim() && owned) device_->SetControl(dtr, rts);
}

uint8_t TtyLine::ModemStatus() {
  if (!Owns() && !Claim()) return 0;
  return device_->ModemStatus();
}

std::optional<uint8_t> TtyLine::Receive() {
  // Unlike Transmit and ModemStatus, reading does not claim, so polling a line does not take the
  // device from another.
  if (!Owns()) return std::nullopt;
  return device_->Receive();
}

std::string TtyLine::Fault() {
  if (device_->IsOpen()) return {};
  // The reason for a loss goes before that of later failures to reopen; a successful Open clears
  // it.
  const std::string& why = device_->lost_why().empty() ? device_->error() : device_->lost_why();
  return device_->path() + (why.empty() ? "" : ": " + why);
}

void TtyLine::Transmit(uint8_t byte) {
  if (!Owns() && !Claim()) return;
  device_->Transmit(byte);
}

}  // namespace hostreal
