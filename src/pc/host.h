// The host a pc runs on: the real Linux world (src/host/terminal, serial, sound, posix) or the
// virtual test host (src/host/test). pc/ talks to nothing but this interface; the program never
// sees it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pc {

class Video;

// One keystroke as the BIOS keyboard buffer holds it. An ordinary key has its character in `ch`
// (scan may be 0); an extended key (function keys, Alt combinations, cursor keys) has ch = 0
// and its scan code in `scan`.
struct KeyEvent {
  uint8_t ch = 0;
  uint8_t scan = 0;
  bool operator==(const KeyEvent&) const = default;
};

struct DateTime {
  uint16_t year = 1996;
  uint8_t month = 1, day = 1, weekday = 0;  // weekday 0 = Sunday
  uint8_t hour = 0, minute = 0, second = 0, hundredths = 0;
  int16_t utc_offset_minutes = 0;  // local time minus UTC
};

// Line parameters as a UART's divisor latch and line control register program them.
struct LineParams {
  uint32_t baud = 0;     // 115200 / divisor; 0 while the divisor is 0
  uint8_t data_bits = 8; // 5-8
  char parity = 'N';     // 'N' none, 'O' odd, 'E' even, 'M' mark, 'S' space
  uint8_t stop_bits = 1; // 1 or 2
  bool operator==(const LineParams&) const = default;
};

// Modem status bits as the 8250 reports them in the upper nibble of its modem status register.
enum ModemStatusBits : uint8_t { kCts = 0x10, kDsr = 0x20, kRi = 0x40, kDcd = 0x80 };

// The line side of one COM port's UART.
class SerialLine {
 public:
  virtual ~SerialLine() = default;
  // False once the device has gone (unplugged) or could never be opened: the UART then reads
  // as not present.
  virtual bool Alive() = 0;
  virtual void Configure(const LineParams& params) = 0;
  virtual void SetControl(bool dtr, bool rts) = 0;
  virtual uint8_t ModemStatus() = 0;  // ModemStatusBits
  // The next received byte, or nothing when none has arrived yet. Never blocks.
  virtual std::optional<uint8_t> Receive() = 0;
  // Hands one byte to the line; the line paces it. Never blocks for long.
  virtual void Transmit(uint8_t byte) = 0;
  // Counts the devices the line has had: a device that went away and came back (a USB adapter
  // plugged in again) is a new device, with a new session.
  virtual uint32_t Session() { return 1; }
  // Why the line is not alive (the device and what happened to it); "" when nothing is known.
  virtual std::string Fault() { return {}; }
};

// The radio's frequency as the rig control last read it.
struct RigStatus {
  enum class State : uint8_t {
    kNone,          // no rig, or none heard yet: nothing to show
    kOk,            // hz is what the rig said at its last reading
    kNotAnswering,  // the rig did not answer its last reading; hz is the last one it gave
  };
  State state = State::kNone;
  uint64_t hz = 0;  // 0 while no frequency has been read
  bool operator==(const RigStatus&) const = default;
};

// What a name stands for. Only a regular file can be opened as a file: a FIFO, socket or
// device is not a file that can be read to its end or written without waiting for someone.
enum class FileKind : uint8_t { kRegular, kDirectory, kFifo, kSocket, kCharDevice, kBlockDevice };

// A file or directory as a directory search finds it.
struct DirEntry {
  std::string name;
  bool directory = false;
  FileKind kind = FileKind::kRegular;
  bool hidden = false;    // dot-files
  bool read_only = false;
  uint64_t size = 0;
  DateTime modified;
};

// The host's file system, POSIX-like; every path is relative to the host's working directory
// unless absolute. Functions return 0 or a positive DOS error code (2 file not found,
// 3 path not found, 4 too many open files, 5 access denied, 6 invalid handle, 18 no more files).
class HostFiles {
 public:
  enum class Mode { kRead, kWrite, kReadWrite };
  virtual ~HostFiles() = default;
  // Open and Create take regular files only and never wait: any other kind of file (a FIFO, a
  // socket, a device) is refused with 5, whoever might be at its other end.
  virtual int Open(const std::string& path, Mode mode, int& handle) = 0;  // existing file
  virtual int Create(const std::string& path, int& handle) = 0;          // truncate or make
  virtual int Read(int handle, void* buffer, uint32_t count, uint32_t& got) = 0;
  virtual int Write(int handle, const void* data, uint32_t count, uint32_t& written) = 0;
  virtual int Seek(int handle, uint64_t position) = 0;
  virtual int Size(int handle, uint64_t& size) = 0;
  // Cuts the file to `size` bytes and puts the position at its new end (DOS: a write of no
  // bytes at that position).
  virtual int Truncate(int handle, uint64_t size) = 0;
  virtual int Close(int handle) = 0;
  virtual int Erase(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;  // never replaces
  // Writes what the file holds through to the disk (DOS "commit file").
  virtual int Commit(int handle) = 0;
  // Puts `from` in the place of `to` in one step, replacing `to` when it exists: a reader sees
  // either the old file or the new one, never neither and never a part.
  virtual int Replace(const std::string& from, const std::string& to) = 0;
  virtual int List(const std::string& directory, std::vector<DirEntry>& entries) = 0;
  virtual int Stat(const std::string& path, DirEntry& entry) = 0;
  virtual int ChangeDir(const std::string& path) = 0;
  virtual std::string CurrentDir() = 0;  // absolute
};

// What a pc needs of the world around it.
class Host {
 public:
  virtual ~Host() = default;

  // --- time: a monotonic microsecond clock and the local date and time of day
  virtual uint64_t NowUs() = 0;
  virtual DateTime LocalTime() = 0;
  // Blocks until deadline_us or until a key or a serial byte may have arrived, whichever is
  // first. May return early for no reason; never returns later than needed. The test host
  // moves its virtual clock here (and only here) and may end the run by throwing RunStopped.
  virtual void WaitUntil(uint64_t deadline_us) = 0;
  // The same for a pause that only a key ends: serial bytes may wait in the host until the
  // pause is over (pc takes them then), so that they cost the host no wake-up of their own.
  virtual void WaitForKey(uint64_t deadline_us) { WaitUntil(deadline_us); }
  // The same for a designed pause (a delay) that may end as late as latest_us: pc makes the
  // lateness up in the pauses that follow it at once, so that their sum stays what the program
  // asked for. A host may sleep on to a moment it would wake for anyway (its next
  // presentation), so that several short pauses cost one wake-up; the default does not.
  virtual void WaitPaced(uint64_t deadline_us, uint64_t latest_us) {
    (void)latest_us;
    WaitUntil(deadline_us);
  }

  // --- screen: the video adapter as the host found it, and presentation
  virtual uint8_t StartMode() = 0;  // 3 colour, 2 black and white, 7 monochrome adapter
  // Called before every wait; shows the changed cells and clears their dirty marks. May
  // rate-limit, leaving the marks for a later call.
  virtual void Present(Video& video) = 0;

  // --- keyboard: the next keystroke, if one is there. Never blocks.
  virtual std::optional<KeyEvent> PollKey() = 0;

  // --- speaker: a tone at hz, or silence with 0
  virtual void Tone(unsigned hz) = 0;

  // --- serial: the line of COM port n (1-4); nullptr when the port has no device
  virtual SerialLine* Line(int com) = 0;
  // The COM ports (bit n-1 for COM n) whose lines pc asks for a received byte when it serves
  // the UARTs. A host may leave a line out only while asking it (Alive, then Receive) would
  // change nothing and give no byte; the default asks every line.
  virtual unsigned LinesToAsk() { return 0x0F; }

  // --- printer LPT1: a job is opened, written and closed; false means the write failed
  virtual bool PrinterOpen() = 0;
  virtual bool PrinterWrite(uint8_t byte) = 0;
  virtual bool PrinterClose() = 0;
  // Why the last job failed, in a few words ("lp not found", the queue's own message); empty
  // when the host knows no more than that it failed.
  virtual std::string PrinterFault() { return {}; }

  // --- the radio: its last known frequency. Never blocks; a host reads the rig in the
  // background. A host without a rig answers kNone.
  virtual RigStatus Rig() { return {}; }

  // --- DOS services
  virtual HostFiles& Files() = 0;
  virtual std::optional<std::string> GetEnv(const std::string& name) = 0;
  // Runs a child program and waits for it; the terminal is handed over meanwhile and serial
  // input keeps arriving. `program` is a path, `tail` the DOS command tail ("/c CMD" for the
  // command interpreter). Returns the child's exit code, or -1 when it could not be started.
  virtual int RunChild(const std::string& program, const std::string& tail) = 0;
  // True once SIGTERM or SIGHUP asked for an orderly ending (the real host only).
  virtual bool EndRequested() { return false; }
  // The program is ending: from now on no device is opened, not even one that went away and is
  // there again, so that the ending writes only to the devices the program holds.
  virtual void EndingBegun() {}
  // pc tells the host each time the program polls a status (a port read, a keyboard test). The
  // test host lets 1 ms pass after many polls without a wait, so that no polling loop hangs a
  // test; a real host may ignore it.
  virtual void StatusPolled() {}
};

}  // namespace pc
