/*
 * File, directory, memory, environment and program calls in the style of DOS; the int results are
 * 0 for success or an error number. File calls go to host().Files(). A search copies its matching
 * entries into the SearchRec, and FindNext steps through that copy. Memory is one byte buffer with
 * an ordered map of allocated blocks, free space being the gaps between them; ResetDos has to size
 * it before anything can be allocated.
 */
#include "pc/dos.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "pc/internal.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace pc::dos {
namespace {

HostFiles& Files() { return host().Files(); }

// --- the conventional-memory arena: blocks of paragraphs, first fit
constexpr uint16_t kArenaSegment = 0x1000;  // segment of the arena's first paragraph
uint32_t g_paragraphs = 0;                  // arena size
std::vector<uint8_t> g_memory;
std::map<uint16_t, uint32_t> g_blocks;      // segment -> paragraphs, allocated

// Largest gap, and the first gap of at least `want` paragraphs (segment in `at`).
uint32_t ScanGaps(uint32_t want, uint32_t& at, bool& found) {
  uint32_t largest = 0, pos = 0;
  found = false;
  auto gap = [&](uint32_t start, uint32_t end) {
    uint32_t size = end - start;
    largest = std::max(largest, size);
    if (!found && size >= want) {
      found = true;
      at = start;
    }
  };
  // The map runs in segment order, so pos is the end of the block before. Example: an arena of 100
  // with blocks at 0 (10 long) and 30 (20 long) has gaps of 0, 20 and 50; a want of 15 sets at to
  // 10, and the result is 50.
  for (const auto& [segment, size] : g_blocks) {
    uint32_t start = segment - kArenaSegment;
    gap(pos, start);
    pos = start + size;
  }
  gap(pos, g_paragraphs);
  return largest;
}

// --- file names

bool Match(std::string_view pattern, std::string_view name) {
  // * any run of characters, ? exactly one; case-sensitive.
  size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      // After a mismatch the latest asterisk takes one more character and matching resumes behind
      // it. Example: *ab against aab fails at the second a, restarts with mark 1 and then
      // succeeds.
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// As on DOS, "NAME.*" also finds NAME without an extension, so "*.*" finds every name.
bool MatchName(const std::string& pattern, const std::string& name) {
  if (Match(pattern, name)) return true;
  return pattern.size() >= 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
         name.find('.') == std::string::npos &&
         Match(std::string_view(pattern).substr(0, pattern.size() - 2), name);
}

uint8_t AttrOf(const DirEntry& e) {
  uint8_t a = e.directory ? kDirectory : kArchive;
  if (e.hidden) a |= kHidden;
  if (e.read_only) a |= kReadOnly;
  return a;
}

bool Wanted(const DirEntry& e, uint8_t wanted) {
  if (e.directory && !(wanted & kDirectory)) return false;
  if (e.hidden && !(wanted & kHidden)) return false;
  return true;
}

void Fill(SearchRec& rec, const DirEntry& e) {
  rec.name = e.name;
  rec.attr = AttrOf(e);
  rec.size = static_cast<uint32_t>(std::min<uint64_t>(e.size, UINT32_MAX));
  rec.time = e.modified;
  rec.kind = e.kind;
}

}  // namespace

// Lexically clean absolute path: no ".", "..", or doubled or trailing slashes.
std::string NormalizePath(const std::string& path) {
  // Works on the text alone, so symbolic links are not resolved. Example: /a/./b//../c/ becomes
  // /a/c. A .. at the root is dropped, and a relative path is taken as starting at the root, which
  // is why FExpand puts the current directory in front.
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}


int Open(const std::string& name, Mode mode, Handle& handle) {
  return Files().Open(name, mode, handle);
}

int Create(const std::string& name, Handle& handle) { return Files().Create(name, handle); }

int Append(const std::string& name, Handle& handle) {
  HostFiles& files = Files();
  int err = files.Open(name, Mode::kReadWrite, handle);
  // Error 2 is "file not found". Other errors are passed on, so a file that exists but cannot be
  // opened does not reach Create.
  if (err == 2) err = files.Create(name, handle);
  if (err) return err;
  uint64_t size = 0;
  err = files.Size(handle, size);
  if (!err) err = files.Seek(handle, size);
  // The caller gets an error and no handle to look after, so the file is closed here.
  if (err) files.Close(handle);
  return err;
}

int Read(Handle handle, void* buffer, uint32_t count, uint32_t& got) {
  got = 0;
  return Files().Read(handle, buffer, count, got);
}

int Write(Handle handle, const void* data, uint32_t count, uint32_t& written) {
  written = 0;
  return Files().Write(handle, data, count, written);
}

int Seek(Handle handle, uint32_t position) { return Files().Seek(handle, position); }

int FileSize(Handle handle, uint32_t& size) {
  uint64_t s = 0;
  int err = Files().Size(handle, s);
  size = static_cast<uint32_t>(std::min<uint64_t>(s, UINT32_MAX));
  return err;
}

int Truncate(Handle handle, uint32_t size) { return Files().Truncate(handle, size); }

int Close(Handle handle) { return Files().Close(handle); }
int Erase(const std::string& name) { return Files().Erase(name); }
int Rename(const std::string& from, const std::string& to) { return Files().Rename(from, to); }
int Commit(Handle handle) { return Files().Commit(handle); }

int GetFileAttr(const std::string& name, uint8_t& attr) {
  DirEntry entry;
  int err = Files().Stat(name, entry);
  attr = err ? 0 : AttrOf(entry);
  return err;
}
int GetFileKind(const std::string& name, FileKind& kind) {
  DirEntry entry;
  int err = Files().Stat(name, entry);
  kind = entry.kind;
  return err;
}

int Replace(const std::string& from, const std::string& to) { return Files().Replace(from, to); }

int FindFirst(const std::string& pattern, uint8_t attr, SearchRec& rec) {
  size_t slash = pattern.rfind('/');
  rec.dir = slash == std::string::npos ? std::string(".") : pattern.substr(0, slash + 1);
  rec.pattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  rec.wanted = attr;
  rec.next = 0;
  rec.found.clear();
  std::vector<DirEntry> entries;
  int err = Files().List(rec.dir, entries);
  // What is missing here is the directory, so 2 (file not found) becomes 3 (path not found).
  if (err) return err == 2 ? 3 : err;
  // "." and ".." as DOS lists them in every directory but the root.
  if (FExpand(rec.dir) != "/") {
    DirEntry dot;
    dot.directory = true;
    dot.kind = FileKind::kDirectory;
    // The result is not checked: the entry is listed either way. Name and hidden are set
    // afterwards because Stat may fill them in, and a hidden directory should still list its own
    // dot entries.
    Files().Stat(rec.dir, dot);
    dot.name = ".";
    dot.hidden = false;
    DirEntry dotdot = dot;
    dotdot.name = "..";
    entries.insert(entries.begin(), {dot, dotdot});
  }
  for (const auto& e : entries)
    if (Wanted(e, attr) && MatchName(rec.pattern, e.name)) rec.found.push_back(e);
  if (rec.found.empty()) return 18;
  return FindNext(rec);
}

int FindNext(SearchRec& rec) {
  if (rec.next >= rec.found.size()) return 18;
  Fill(rec, rec.found[rec.next++]);
  return 0;
}

std::string NameInAnyCase(const std::string& name) {
  DirEntry entry;
  if (Files().Stat(name, entry) == 0 && !entry.directory) return name;
  std::vector<DirEntry> entries;
  // A name with a directory part is not searched for. Without a match the name comes back
  // unchanged, so a later open fails under the name that was asked for.
  if (name.find('/') != std::string::npos || Files().List(".", entries) != 0) return name;
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string wanted = lower(name);
  std::vector<std::string> matches;
  for (const auto& e : entries)
    if (!e.directory && lower(e.name) == wanted) matches.push_back(e.name);
  if (matches.empty()) return name;
  std::sort(matches.begin(), matches.end());  // the same choice every time when several match
  return matches.front();
}

int ChDir(const std::string& path) { return Files().ChangeDir(path); }

std::string GetDir() { return Files().CurrentDir(); }

std::string FExpand(const std::string& name) {
  if (!name.empty() && name[0] == '/') return NormalizePath(name);
  return NormalizePath(GetDir() + "/" + name);
}

int AllocMem(uint16_t paragraphs, uint16_t& segment, uint16_t& max_available) {
  uint32_t at = 0;
  bool found = false;
  uint32_t largest = ScanGaps(paragraphs, at, found);
  if (!found) {
    max_available = static_cast<uint16_t>(std::min<uint32_t>(largest, 0xFFFF));
    return 8;
  }
  // Worked out before the second scan, which overwrites at. On success max_available is the
  // largest gap left; on failure it is the largest there was.
  segment = static_cast<uint16_t>(kArenaSegment + at);
  g_blocks[segment] = paragraphs;
  max_available = static_cast<uint16_t>(std::min<uint32_t>(ScanGaps(0, at, found), 0xFFFF));
  return 0;
}

int FreeMem(uint16_t segment) {
  // Only the exact start of a block is accepted. Neighbouring gaps need no merging, because gaps
  // are not stored but found anew by ScanGaps.
  if (g_blocks.erase(segment) == 0) return 9;  // invalid memory block address
  return 0;
}

uint16_t MaxAvail() {
  uint32_t at = 0;
  bool found = false;
  return static_cast<uint16_t>(std::min<uint32_t>(ScanGaps(0, at, found), 0xFFFF));
}

uint8_t* MemPtr(uint16_t segment) {
  if (!g_blocks.count(segment)) return nullptr;
  // Example: segment 1010h lies 10h paragraphs into the arena, at byte 256. Do not keep the
  // pointer across ResetDos, which refills the buffer.
  return g_memory.data() + size_t{static_cast<uint32_t>(segment - kArenaSegment)} * 16;
}

std::string GetEnv(const std::string& name) { return host().GetEnv(name).value_or(""); }

int Exec(const std::string& program, const std::string& tail, int& exit_code) {
  internal::SitOutPause();
  Host& h = host();
  // The screen is presented before the child runs, so that it is up to date by then.
  // BusMayHaveChanged comes before the test of code, so it is called after a failed start too.
  h.Present(video());
  int code = h.RunChild(program, tail);
  internal::BusMayHaveChanged();
  if (code < 0) {
    exit_code = 0;
    return 2;
  }
  exit_code = code;
  return 0;
}

}  // namespace pc::dos

namespace pc::internal {

void ResetDos() {
  using namespace pc::dos;
  // Segments start at 1000h and must fit in 16 bits, which leaves at most F000h paragraphs. 640 KB
  // makes A000h and is not cut; a remainder under 16 bytes is dropped.
  g_paragraphs = std::min<uint32_t>(Config().conventional_memory / 16, 0x10000u - kArenaSegment);
  g_memory.assign(size_t{g_paragraphs} * 16, 0);
  g_blocks.clear();
}

void DosGlobals(GlobalState& each) {
  each(dos::g_paragraphs);
  each(dos::g_memory);
  each(dos::g_blocks);
}

}  // namespace pc::internal
