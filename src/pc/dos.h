// DOS services: files, directory search, current directory, memory blocks, environment, child
// programs. Functions return a DOS error code: 0 ok, 2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 6 invalid handle, 8 not enough memory,
// 9 invalid memory block address, 17 not the same device, 18 no more files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/host.h"

namespace pc::dos {

enum Attr : uint8_t {
  kReadOnly = 0x01, kHidden = 0x02, kSysFile = 0x04, kVolumeId = 0x08,
  kDirectory = 0x10, kArchive = 0x20, kAnyFile = 0x3F
};

using Handle = int;
using Mode = HostFiles::Mode;

int Open(const std::string& name, Mode mode, Handle& handle);
int Create(const std::string& name, Handle& handle);
int Append(const std::string& name, Handle& handle);  // open or create, positioned at the end
int Read(Handle handle, void* buffer, uint32_t count, uint32_t& got);
int Write(Handle handle, const void* data, uint32_t count, uint32_t& written);
int Seek(Handle handle, uint32_t position);
int FileSize(Handle handle, uint32_t& size);
int Truncate(Handle handle, uint32_t size);  // cuts the file to `size` bytes, positioned there
int Close(Handle handle);
int Erase(const std::string& name);
int Rename(const std::string& from, const std::string& to);  // refuses an existing `to`
// The attribute bits (Attr) of an existing file or directory.
int GetFileAttr(const std::string& name, uint8_t& attr);
// What an existing name is: a regular file, a directory, or something that is not a file (a
// FIFO, socket or device, which Open and Create refuse with 5).
int GetFileKind(const std::string& name, FileKind& kind);
int Commit(Handle handle);  // writes the file's data through to the disk
// `from` takes the place of `to` in one step, an existing `to` replaced.
int Replace(const std::string& from, const std::string& to);

// Directory search. The pattern may hold * and ? in its last component (case-sensitive; as on
// DOS, "NAME.*" also finds NAME without a dot, so "*.*" finds every name). Hidden files are
// dot-files; they and directories are found only when their attribute bits are asked for.
// "." and ".." are listed in every directory but the root. FindFirst returns 18 when nothing
// matches and 3 when the directory does not exist; FindNext returns 18 at the end.
struct SearchRec {
  std::string name;
  uint8_t attr = 0;
  uint32_t size = 0;
  DateTime time;
  FileKind kind = FileKind::kRegular;
  // the search's own state
  std::string dir, pattern;
  uint8_t wanted = 0;
  size_t next = 0;
  std::vector<DirEntry> found;
};
int FindFirst(const std::string& pattern, uint8_t attr, SearchRec& rec);
int FindNext(SearchRec& rec);

int ChDir(const std::string& path);
std::string GetDir();                        // the current directory, absolute
std::string FExpand(const std::string& name);  // full path of a name
// The name of an existing file in the current directory that equals `name` but for the case of
// its letters (the exact name first); `name` itself when there is none. The program's own files
// (KOBA.INI, KOBA.CAL, KOBA.LOG, the CQ texts) are found this way, as on a DOS file system.
std::string NameInAnyCase(const std::string& name);
// A lexically clean absolute path: no ".", "..", doubled or trailing slashes.
std::string NormalizePath(const std::string& path);

// Memory blocks in paragraphs (16 bytes) from the conventional-memory arena.
int AllocMem(uint16_t paragraphs, uint16_t& segment, uint16_t& max_available);
int FreeMem(uint16_t segment);
uint16_t MaxAvail();          // largest free block, in paragraphs
uint8_t* MemPtr(uint16_t segment);  // the block's bytes

std::string GetEnv(const std::string& name);  // empty when not set
// Runs a program and waits; returns the DOS error (0 when it ran); the child's exit code in
// exit_code.
int Exec(const std::string& program, const std::string& tail, int& exit_code);

}  // namespace pc::dos
