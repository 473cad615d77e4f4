// The printer LPT1 of the real host: a job goes to the CUPS client (`lp -o raw`, with `-d NAME`
// when a destination is given) through a pipe, or to a device or file path. A failure comes back
// as a failed write, or as a failed close when lp reports an error at the end; Fault() then says
// why (lp not found, lp's own message, a device's error, no progress in time). Nothing waits
// longer than the time limit: a write that makes no progress fails, an lp that does not end is
// ended and the job counts as failed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace hostposix {

class PrinterPipe {
 public:
  // `device`: a path to write to instead of lp. `lp`: the CUPS client to run.
  static constexpr unsigned kTimeLimitMs = 10000;
  PrinterPipe(std::string destination, std::string device, std::string lp = "lp",
              unsigned time_limit_ms = kTimeLimitMs);
  ~PrinterPipe();
  PrinterPipe(const PrinterPipe&) = delete;
  PrinterPipe& operator=(const PrinterPipe&) = delete;

  bool Open();
  bool Write(uint8_t byte);
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Why the last job failed; empty while nothing failed.
  const std::string& Fault() const { return fault_; }

 private:
  bool StartLp();
  std::string LimitText() const;
  void TakeLpMessage();

  std::string destination_, device_, lp_;
  int fd_ = -1;
  int messages_ = -1;  // lp's standard error, read for its reason when the job fails
  pid_t child_ = -1;
  std::string fault_;
  bool failed_ = false;
  unsigned timeout_ms_;
};

}  // namespace hostposix
