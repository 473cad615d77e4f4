// COM ports on serial devices (termios).
//
// A TtyDevice is one device path, opened in raw mode for koba alone (TIOCEXCL and flock); the
// kernel does no flow control, koba does XON/XOFF itself. A TtyLine is the line of one COM port
// on a device; several COM ports may name the same device. A line opens its device when the
// program first programs its UART (line parameters, modem control, a byte to send); until then
// it counts as present when the device exists, so that a port the program never uses is never
// taken from other programs. A device that cannot be opened, or that goes away (a USB adapter
// unplugged), reads as not present; the line tries to open it again once a second. A device that
// another program holds (by flock, TIOCEXCL or a UUCP lock file) is not opened at all.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <termios.h>
#include <vector>

#include "host/serial/uucp_lock.h"
#include "pc/host.h"

namespace hostreal {

class TtyLine;

class TtyDevice {
 public:
  // lock_dirs: where the device's UUCP lock file is written (none: no lock file).
  explicit TtyDevice(std::string path, std::vector<std::string> lock_dirs = {});
  ~TtyDevice();
  TtyDevice(const TtyDevice&) = delete;
  TtyDevice& operator=(const TtyDevice&) = delete;

  const std::string& path() const { return path_; }
  // A device that koba does not take although it is there (the kernel console taken by
  // default): it never opens, and reads as not there, for this reason.
  void Refuse(std::string why);
  // The lock file held while the device is open ("" when none).
  const std::string& lock_file() const { return lock_.path(); }
  bool Open();  // true when open, now or already; false for good after StayClosed
  // Never opened again from now on (the program is ending). A raw pseudo-terminal
  // (/dev/pts/N) that went away is left so by itself: a new one of that number is another
  // program's. A link that names one, and any other path, is opened again when it is back.
  void StayClosed() { stay_closed_ = true; }
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The device node is there (looked at no more than once a second).
  bool Exists(uint64_t now_us);
  // The last reason the device could not be opened or was lost ("" when none).
  const std::string& error() const { return error_; }
  // Why the device was lost, since it was last open ("" when it was not).
  const std::string& lost_why() const { return lost_why_; }
  // Every such reason in the order they came, each once ("went away ...; no such device").
  std::string History() const;
  // How many times the device has been opened: a device that went away and was opened again
  // is a new one.
  uint32_t Opens() const { return opens_; }

  void Apply(const pc::LineParams& params);
  void SetControl(bool dtr, bool rts);
  uint8_t ModemStatus();
  std::optional<uint8_t> Receive();
  // Whether Receive would do anything now: give a byte it holds, or read the device.
  bool ReceiveDue() const { return !in_.empty() || ReadDue(); }
  void Transmit(uint8_t byte);
  // When a byte was last handed to Transmit (the monotonic clock; 0: never).
  uint64_t SentUs() const { return sent_us_; }
  // Takes what the kernel has received (and notices a device that has gone). The host calls it
  // when its poll finds the device readable; Receive reads the device itself only when that has
  // not happened for a while (longer after a read that found nothing, as while the controller
  // is held), so that an idle line costs no empty reads.
  void Fill();
  // The host's poll has just found nothing to read.
  void SeenEmpty(uint64_t now_us) { filled_us_ = now_us; }
  // Hands queued output to the kernel.
  void Flush();
  bool OutputWaiting() const { return !out_.empty(); }
  size_t InputWaiting() const { return in_.size(); }

  TtyLine* owner = nullptr;

 private:
  void Lost(const std::string& why);
  void Note(const std::string& why);
  bool ReadDue() const;  // the device is read when it is asked for a byte with none held

  std::string path_;
  UucpLock lock_;
  std::string refusal_;
  int fd_ = -1;
  struct termios saved_ = {};
  bool saved_ok_ = false;
  bool modem_lines_ = true;  // false on a pseudo-terminal
  std::deque<uint8_t> in_, out_;
  std::string error_, lost_why_;
  std::vector<std::string> history_;
  bool exists_ = false;
  uint64_t exists_checked_us_ = 0;
  bool checked_once_ = false;
  uint32_t opens_ = 0;
  uint64_t filled_us_ = 0;
  uint64_t sent_us_ = 0;
  bool stay_closed_ = false;
  bool found_nothing_ = false;  // the last read found nothing
};

class TtyLine : public pc::SerialLine {
 public:
  explicit TtyLine(std::shared_ptr<TtyDevice> device);

  bool Alive() override;
  void Configure(const pc::LineParams& params) override;
  void SetControl(bool dtr, bool rts) override;
  uint8_t ModemStatus() override;
  std::optional<uint8_t> Receive() override;
  void Transmit(uint8_t byte) override;
  uint32_t Session() override { return device_->Opens(); }
  std::string Fault() override;

  // Whether Alive or Receive could give a byte now, or open the device again: not while
  // another line holds the open device, nor while this one holds it with nothing received and
  // no read due, nor while the program has not taken this line (its UART unprogrammed: Receive
  // gives nothing, and Alive only looks whether the device is there).
  bool MayReceive() const {
    // A taken device that is not open: Alive opens it again when it is back.
    if (!device_->IsOpen()) return claimed_;
    return device_->owner == this && device_->ReceiveDue();
  }

  TtyDevice& device() { return *device_; }
  // This line has taken its device (the program has programmed its UART).
  bool Claimed() const { return claimed_; }

 private:
  bool Claim();  // opens the device for this line; false when it cannot be opened
  bool Owns() const { return device_->IsOpen() && device_->owner == this; }

  std::shared_ptr<TtyDevice> device_;
  bool claimed_ = false;
  uint64_t retry_us_ = 0;
  std::optional<pc::LineParams> params_;
  std::optional<std::pair<bool, bool>> control_;
};

// Raw mode with the line parameters: no flow control, echo, line editing or translation by the
// kernel. Returns false when the rate is not one of the standard ones (the caller then sets it
// with SetCustomBaud; t is left at 38400).
bool MakeRaw(struct termios& t, const pc::LineParams& params);

// termios2 with BOTHER, for a rate the standard table lacks.
bool SetCustomBaud(int fd, uint32_t baud);

}  // namespace hostreal
