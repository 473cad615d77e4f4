// The host file system on POSIX, shared by the real and the test host. It keeps its own current
// directory (the process's working directory is never changed), against which every relative
// path is taken; a real host starts a child program in CurrentDir().
#pragma once

#include <map>
#include <string>
#include <vector>

#include "pc/host.h"

namespace hostposix {

class PosixFiles : public pc::HostFiles {
 public:
  // Starts in `start_dir`, or in the process's working directory when it is empty.
  explicit PosixFiles(const std::string& start_dir = "");
  ~PosixFiles() override;
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  int Open(const std::string& path, Mode mode, int& handle) override;
  int Create(const std::string& path, int& handle) override;
  int Read(int handle, void* buffer, uint32_t count, uint32_t& got) override;
  int Write(int handle, const void* data, uint32_t count, uint32_t& written) override;
  int Seek(int handle, uint64_t position) override;
  int Size(int handle, uint64_t& size) override;
  int Truncate(int handle, uint64_t size) override;
  int Close(int handle) override;
  int Erase(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;
  int Commit(int handle) override;
  int Replace(const std::string& from, const std::string& to) override;
  int List(const std::string& directory, std::vector<pc::DirEntry>& entries) override;
  int Stat(const std::string& path, pc::DirEntry& entry) override;
  int ChangeDir(const std::string& path) override;
  std::string CurrentDir() override;

  // The absolute, lexically cleaned host path of `path`.
  std::string Resolve(const std::string& path) const;
  int OpenCount() const { return static_cast<int>(open_.size()); }
  void CloseAll();  // every file still open, as the end of a program closes them
  // Commit and Replace write through to the disk (fsync); a test host, whose files live only
  // for a test, turns that off so that its runs never wait for the disk.
  void SetDiskSync(bool on) { sync_ = on; }

  // As many files as DOS gives a program (20 handles less the 5 it opens itself).
  static constexpr int kMaxOpen = 15;

 private:
  struct OpenFile {
    int fd;
    Mode mode;
  };
  int Add(int fd, Mode mode, int& handle);
  int ErrorFor(int err, const std::string& path) const;

  std::string cwd_;
  std::map<int, OpenFile> open_;
  bool sync_ = true;
};

}  // namespace hostposix
