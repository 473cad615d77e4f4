/*
 * Carries out DOS-style file calls with POSIX ones and answers in DOS error numbers: 0 for
 * success, otherwise a code such as 2, 3, 5 or 6. Paths first go through Resolve, which makes them
 * absolute against cwd_, and a failing system call's errno is mostly turned into a code by
 * ErrorFor. Open and Create enter a descriptor in the table open_ under a small DOS handle;
 * reading, writing, seeking and committing look that handle up and give 6 when it is not there.
 * The position in a file is kept by the kernel with the descriptor, not here.
 */
#include "host/posix/files.h"

#include "host/posix/real_clock.h"
#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

namespace hostposix {
namespace {

// Expects an absolute path: "/logs/a.txt" gives "/logs", while "/a.txt" has its only slash at 0
// and gives "/" instead of an empty string.
std::string Parent(const std::string& abs) {
  size_t slash = abs.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : abs.substr(0, slash);
}

bool IsDir(const std::string& abs) {
  struct stat st;
  return ::stat(abs.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

pc::FileKind KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return pc::FileKind::kDirectory;
  if (S_ISFIFO(mode)) return pc::FileKind::kFifo;
  if (S_ISSOCK(mode)) return pc::FileKind::kSocket;
  if (S_ISCHR(mode)) return pc::FileKind::kCharDevice;
  if (S_ISBLK(mode)) return pc::FileKind::kBlockDevice;
  return pc::FileKind::kRegular;
}

// Opens a path without waiting (a FIFO would wait for its other end) and keeps it only when it
// is a regular file, which then reads and writes as any file. -1 with errno set otherwise.
int OpenRegular(const std::string& abs, int flags) {
  int fd = ::open(abs.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat st;
  // The check is made on the open descriptor, not on the path, so it holds for the very file that
  // will be used.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Sets errno anew, since fstat succeeds for a FIFO or device and leaves no error; ErrorFor
    // turns EACCES into 5.
    errno = EACCES;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// The callers fill st with stat, which follows links, so a link is described by its target but
// keeps its own name.
void FillEntry(const std::string& name, const std::string& abs, const struct stat& st,
               pc::DirEntry& e) {
  e.name = name;
  e.kind = KindOf(st.st_mode);
  e.directory = S_ISDIR(st.st_mode);
  e.hidden = !name.empty() && name[0] == '.';
  // Read-only as DOS marks a file: by its mode, which holds for root too (who may write any
  // file), and for a file this user may not write.
  e.read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(abs.c_str(), W_OK) != 0;
  e.size = e.directory ? 0 : static_cast<uint64_t>(st.st_size);
  e.modified = ToDateTime(st.st_mtime);
}

}  // namespace

PosixFiles::PosixFiles(const std::string& start_dir) {
  if (start_dir.empty()) {
    char buf[4096];
    cwd_ = ::getcwd(buf, sizeof buf) ? pc::dos::NormalizePath(buf) : "/";
  } else {
    cwd_ = pc::dos::NormalizePath(start_dir);
  }
}

PosixFiles::~PosixFiles() {
  for (auto& [handle, file] : open_) ::close(file.fd);
}

// Emptying the table matters: the destructor closes whatever is still listed, and a stale number
// could by then belong to another descriptor.
void PosixFiles::CloseAll() {
  for (auto& [handle, file] : open_) ::close(file.fd);
  open_.clear();
}

std::string PosixFiles::Resolve(const std::string& path) const {
  if (!path.empty() && path[0] == '/') return pc::dos::NormalizePath(path);
  return pc::dos::NormalizePath(cwd_ + "/" + path);
}

// DOS error for errno `err` of an operation on `path`.
int PosixFiles::ErrorFor(int err, const std::string& path) const {
  // ENOENT does not tell whether the file or its directory is missing, but DOS does. For
  // "/logs/a.txt" the result is 2 when /logs exists and 3 when it does not.
  switch (err) {
    case ENOENT:
      return IsDir(Parent(Resolve(path))) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EXDEV:
      return 17;
    default:
      return 5;
  }
}

// Gives the lowest free handle from 5 up, as DOS does: with 5, 6 and 7 open and 6 then closed, the
// next file gets 6. The callers check kMaxOpen first, so handles stay within 5 to 19.
int PosixFiles::Add(int fd, Mode mode, int& handle) {
  handle = 5;
  while (open_.count(handle)) ++handle;
  open_[handle] = OpenFile{fd, mode};
  return 0;
}

int PosixFiles::Open(const std::string& path, Mode mode, int& handle) {
  if (static_cast<int>(open_.size()) >= kMaxOpen) return 4;
  int flags = mode == Mode::kRead ? O_RDONLY : mode == Mode::kWrite ? O_WRONLY : O_RDWR;
  int fd = OpenRegular(Resolve(path), flags);
  if (fd < 0) return ErrorFor(errno, path);
  return Add(fd, mode, handle);
}

int PosixFiles::Create(const std::string& path, int& handle) {
  // This must come before the open, because O_CREAT and O_TRUNC would already have made or emptied
  // the file when the call is refused.
  if (static_cast<int>(open_.size()) >= kMaxOpen) return 4;
  // A FIFO or device of that name stays as it is: O_TRUNC acts on regular files only.
  int fd = OpenRegular(Resolve(path), O_RDWR | O_CREAT | O_TRUNC);
  if (fd < 0) return ErrorFor(errno, path);
  return Add(fd, Mode::kReadWrite, handle);
}

int PosixFiles::Read(int handle, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return 6;
  if (it->second.mode == Mode::kWrite) return 5;
  auto* p = static_cast<uint8_t*>(buffer);
  // One read may bring fewer bytes than asked for, so it goes on until count is reached or the
  // file ends. A short got with result 0 therefore means the end of the file.
  while (got < count) {
    ssize_t n = ::read(it->second.fd, p + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 5;
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  return 0;
}

// A result of 0 does not mean that everything was written: on a full disk, written stays below
// count, and the caller has to compare the two.
int PosixFiles::Write(int handle, const void* data, uint32_t count, uint32_t& written) {
  written = 0;
  auto it = open_.find(handle);
  if (it == open_.end()) return 6;
  if (it->second.mode == Mode::kRead) return 5;
  const auto* p = static_cast<const uint8_t*>(data);
  while (written < count) {
    ssize_t n = ::write(it->second.fd, p + written, count - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == ENOSPC) break;  // a full disk writes short, as on DOS
    if (n < 0) return 5;
    if (n == 0) break;
    written += static_cast<uint32_t>(n);
  }
  return 0;
}

int PosixFiles::Seek(int handle, uint64_t position) {
  auto it = open_.find(handle);
  if (it == open_.end()) return 6;
  if (::lseek(it->second.fd, static_cast<off_t>(position), SEEK_SET) < 0) return 5;
  return 0;
}

int PosixFiles::Size(int handle, uint64_t& size) {
  auto it = open_.find(handle);
  if (it == open_.end()) return 6;
  struct stat st;
  if (::fstat(it->second.fd, &st) != 0) return 5;
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int PosixFiles::Truncate(int handle, uint64_t size) {
  auto it = open_.find(handle);
  if (it == open_.end()) return 6;
  if (it->second.mode == Mode::kRead) return 5;
  if (::ftruncate(it->second.fd, static_cast<off_t>(size)) != 0) return 5;
  // ftruncate leaves the position alone, so it is moved to the new end; after a cut to 100 bytes
  // the next write starts at 100.
  if (::lseek(it->second.fd, static_cast<off_t>(size), SEEK_SET) < 0) return 5;
  return 0;
}

int PosixFiles::Close(int handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return 6;
  const int fd = it->second.fd;
  // The handle is given up before the close, so it is free again even when 5 is returned.
  open_.erase(it);
  // Bytes a file system could not store in the end (a full disk on a network) are told here.
  if (::close(fd) != 0 && errno != EINTR) return 5;
  return 0;
}

int PosixFiles::Erase(const std::string& path) {
  std::string abs = Resolve(path);
  // Also refuses a link to a directory, which unlink alone would remove.
  if (IsDir(abs)) return 5;
  if (::unlink(abs.c_str()) != 0) return ErrorFor(errno, path);
  return 0;
}

int PosixFiles::Rename(const std::string& from, const std::string& to) {
  std::string a = Resolve(from), b = Resolve(to);
  struct stat st;
  if (::stat(a.c_str(), &st) != 0) return ErrorFor(errno, from);
  // lstat does not follow links, so even a dangling link counts as an existing target. A file
  // renamed to its own name passes.
  if (a != b && ::lstat(b.c_str(), &st) == 0) return 5;  // DOS never replaces a file
  if (::rename(a.c_str(), b.c_str()) != 0) return ErrorFor(errno, to);
  return 0;
}

int PosixFiles::Commit(int handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return 6;
  // With sync_ off a bad handle still gives 6; just the wait for the disk is left out.
  if (sync_ && ::fsync(it->second.fd) != 0 && errno != EINVAL) return 5;  // EINVAL: no disk
  return 0;
}

// Unlike Rename, this puts the file in the place of an existing one, in a single step. It does not
// sync the file's contents; that takes a Commit before the file is closed.
int PosixFiles::Replace(const std::string& from, const std::string& to) {
  std::string a = Resolve(from), b = Resolve(to);
  struct stat st;
  if (::stat(a.c_str(), &st) != 0) return ErrorFor(errno, from);
  if (IsDir(b)) return 5;
  if (::rename(a.c_str(), b.c_str()) != 0) return ErrorFor(errno, to);
  // The directory's new entry goes to the disk as well.
  int dir = sync_ ? ::open(Parent(b).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

int PosixFiles::List(const std::string& directory, std::vector<pc::DirEntry>& entries) {
  entries.clear();
  std::string abs = Resolve(directory);
  DIR* dir = ::opendir(abs.c_str());
  if (!dir) return errno == EACCES ? 5 : 3;
  while (struct dirent* d = ::readdir(dir)) {
    std::string name = d->d_name;
    if (name == "." || name == "..") continue;
    std::string full = abs == "/" ? "/" + name : abs + "/" + name;
    struct stat st;
    if (::stat(full.c_str(), &st) != 0) continue;  // a dangling link
    pc::DirEntry e;
    FillEntry(name, full, st, e);
    entries.push_back(e);
  }
  ::closedir(dir);
  // readdir gives no useful order. Names compare byte by byte, so "B" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const pc::DirEntry& x, const pc::DirEntry& y) { return x.name < y.name; });
  return 0;
}

int PosixFiles::Stat(const std::string& path, pc::DirEntry& entry) {
  std::string abs = Resolve(path);
  struct stat st;
  if (::stat(abs.c_str(), &st) != 0) return ErrorFor(errno, path);
  size_t slash = abs.rfind('/');
  // For the root nothing follows the slash, so its name is given as "/" rather than left empty.
  FillEntry(abs == "/" ? "/" : abs.substr(slash + 1), abs, st, entry);
  return 0;
}

int PosixFiles::ChangeDir(const std::string& path) {
  std::string abs = Resolve(path);
  if (!IsDir(abs)) return 3;
  // Set only after the check, so a failed change keeps the old directory; the stored path is
  // absolute, as Resolve needs it.
  cwd_ = abs;
  return 0;
}

std::string PosixFiles::CurrentDir() { return cwd_; }

}  // namespace hostposix
