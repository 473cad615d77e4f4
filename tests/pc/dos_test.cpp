// DOS services: files with their error codes, directory search, directories, the memory arena,
// environment and child programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "host/test/test_host.h"
#include "pc/dos.h"

namespace {

using namespace pc;
using namespace pc::dos;
using testhost::TestHost;

class DosTest : public ::testing::Test {
 protected:
  void SetUp() override { host.Attach(); }
  TestHost host;
};

// The calls return DOS error numbers: 0 is success, 2 file not found, 3 path not found, 4 too many
// open files, 5 access denied, 6 invalid handle and 18 no more files.
TEST_F(DosTest, FilesReadWriteAppendAndTheirErrors) {
  Handle h;
  ASSERT_EQ(Create("LOG.TXT", h), 0);
  uint32_t n;
  ASSERT_EQ(Write(h, "abc", 3, n), 0);
  EXPECT_EQ(n, 3u);
  ASSERT_EQ(Close(h), 0);
  // Append opens with the position at the end, so the next write lands after "abc".
  ASSERT_EQ(Append("LOG.TXT", h), 0);
  ASSERT_EQ(Write(h, "de", 2, n), 0);
  Close(h);
  ASSERT_EQ(Append("NEW.TXT", h), 0) << "Append makes a missing file";
  Close(h);
  EXPECT_EQ(host.ReadFile("LOG.TXT"), "abcde");
  EXPECT_EQ(host.ReadFile("NEW.TXT"), "");

  ASSERT_EQ(Open("LOG.TXT", Mode::kRead, h), 0);
  uint32_t size;
  EXPECT_EQ(FileSize(h, size), 0);
  EXPECT_EQ(size, 5u);
  char buf[8] = {};
  EXPECT_EQ(Seek(h, 3), 0);
  // From position 3 of a 5-byte file only two bytes are left. A short read is no error: the result
  // is 0 and n tells how many bytes came.
  EXPECT_EQ(Read(h, buf, 8, n), 0);
  EXPECT_EQ(std::string(buf, n), "de");
  EXPECT_EQ(Write(h, "x", 1, n), 5) << "read-only handle";
  EXPECT_EQ(Truncate(h, 1), 5) << "read-only handle";
  Close(h);
  ASSERT_EQ(Append("LOG.TXT", h), 0);
  // The cut also brings the position back to 3. Had it stayed at the old end, 5, the next write
  // would leave a gap of two bytes before the f.
  EXPECT_EQ(Truncate(h, 3), 0);
  ASSERT_EQ(Write(h, "f", 1, n), 0);
  Close(h);
  EXPECT_EQ(host.ReadFile("LOG.TXT"), "abcf") << "cut, and appended to at its new end";

  // The calls in the table run in the order listed while the array is built, before the loop
  // compares them. They rely on LOG.TXT and NEW.TXT from above, and the refused rename must leave
  // NEW.TXT in place for the move into SUB below.
  struct Case {
    const char* what;
    int got, want;
  } cases[] = {
      {"open missing file", Open("NONE.TXT", Mode::kRead, h), 2},
      {"open in missing dir", Open("NODIR/A.TXT", Mode::kRead, h), 3},
      {"create in missing dir", Create("NODIR/A.TXT", h), 3},
      {"close bad handle", Close(99), 6},
      {"read bad handle", Read(99, buf, 1, n), 6},
      {"truncate bad handle", Truncate(99, 0), 6},
      {"erase missing", Erase("NONE.TXT"), 2},
      {"rename onto existing", Rename("LOG.TXT", "NEW.TXT"), 5},
      {"rename missing", Rename("NONE.TXT", "X.TXT"), 2},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  host.MakeDir("SUB");
  EXPECT_EQ(Open("SUB", Mode::kRead, h), 5) << "a directory is no file";
  EXPECT_EQ(Erase("SUB"), 5);
  EXPECT_EQ(Rename("NEW.TXT", "SUB/NEW.TXT"), 0);
  EXPECT_EQ(Erase("SUB/NEW.TXT"), 0);
}

// A FIFO, a socket and devices are no files: every way of opening refuses them at once (a FIFO
// would otherwise wait for a writer, or a reader, for good), they stay as they are, and the
// directory search and GetFileKind tell what they are.
TEST_F(DosTest, NamesThatAreNotFilesAreRefusedWithoutWaiting) {
  host.MakeFifo("PIPE");
  host.MakeSocket("SOCK");
  host.MakeLink("ZERO", "/dev/zero");
  host.WriteFile("PLAIN", "x");
  const struct {
    const char* name;
    FileKind kind;
  } names[] = {{"PIPE", FileKind::kFifo}, {"SOCK", FileKind::kSocket},
               {"ZERO", FileKind::kCharDevice}};
  for (const auto& n : names) {
    Handle h = -1;
    EXPECT_EQ(Open(n.name, Mode::kRead, h), 5) << n.name;
    EXPECT_EQ(Open(n.name, Mode::kWrite, h), 5) << n.name;
    EXPECT_EQ(Open(n.name, Mode::kReadWrite, h), 5) << n.name;
    EXPECT_EQ(Create(n.name, h), 5) << n.name;
    EXPECT_EQ(Append(n.name, h), 5) << n.name;
    // Starts as a kind that none of the names has, so a call that left it unset would fail the
    // next check.
    FileKind kind = FileKind::kRegular;
    EXPECT_EQ(GetFileKind(n.name, kind), 0);
    EXPECT_EQ(kind, n.kind) << n.name;
  }
  // Each refused open must also give back whatever it took, or the handles would leak.
  EXPECT_EQ(host.PosixFs().OpenCount(), 0);
  EXPECT_TRUE(std::filesystem::is_fifo(host.Path("PIPE"))) << "the FIFO is left as it was";

  std::vector<std::pair<std::string, FileKind>> found;
  SearchRec rec;
  // kArchive alone is enough to find the FIFO, the socket and the device: they are listed like
  // plain files, in name order, with only kind telling them apart.
  for (int err = FindFirst("*", kArchive, rec); err == 0; err = FindNext(rec))
    found.emplace_back(rec.name, rec.kind);
  EXPECT_EQ(found, (std::vector<std::pair<std::string, FileKind>>{
                       {"PIPE", FileKind::kFifo}, {"PLAIN", FileKind::kRegular},
                       {"SOCK", FileKind::kSocket}, {"ZERO", FileKind::kCharDevice}}));
  Handle h = -1;
  EXPECT_EQ(Open("PLAIN", Mode::kRead, h), 0) << "a regular file still opens";
  Close(h);
}

// Truncate cuts a file to a size, as DOS's write of no bytes at a position; a handle opened for
// reading cannot cut.
TEST_F(DosTest, TruncateCutsTheFileToTheSize) {
  host.WriteFile("T.TXT", "abcdef");
  Handle h;
  ASSERT_EQ(Open("T.TXT", Mode::kRead, h), 0);
  // The refused cut must leave the file whole. Had it gone through, the later cut to 4 could not
  // give "abcd".
  EXPECT_EQ(Truncate(h, 2), 5);
  Close(h);
  ASSERT_EQ(Open("T.TXT", Mode::kReadWrite, h), 0);
  EXPECT_EQ(Truncate(h, 4), 0);
  uint32_t size = 0;
  EXPECT_EQ(FileSize(h, size), 0);
  EXPECT_EQ(size, 4u);
  Close(h);
  EXPECT_EQ(host.ReadFile("T.TXT"), "abcd");
  EXPECT_EQ(Truncate(h, 0), 6) << "a closed handle";
}

TEST_F(DosTest, TooManyOpenFiles) {
  std::vector<Handle> open;
  Handle h;
  int err = 0;
  // The bound of 40 only keeps the loop finite. The sixteenth Create is the one expected to fail,
  // with 15 handles held.
  for (int i = 0; i < 40 && err == 0; ++i) {
    err = Create("F" + std::to_string(i), h);
    if (err == 0) open.push_back(h);
  }
  EXPECT_EQ(err, 4);
  EXPECT_EQ(open.size(), 15u);
  // Frees the slot of F14. F0 is still open from the loop, so the Open below also shows that a
  // file can have two handles at once.
  Close(open.back());
  EXPECT_EQ(Open("F0", Mode::kRead, h), 0) << "a closed handle makes room";
}

// Collects the names of a whole search, with a slash after each directory so that the attribute
// shows in the expected lists. Any error ends the loop, so a failed search looks like one without
// matches; the codes themselves are checked separately.
std::vector<std::string> Find(const std::string& pattern, uint8_t attr) {
  std::vector<std::string> names;
  SearchRec rec;
  for (int err = FindFirst(pattern, attr, rec); err == 0; err = FindNext(rec))
    names.push_back(rec.name + ((rec.attr & kDirectory) ? "/" : ""));
  return names;
}

TEST_F(DosTest, FindFirstPatternsAndAttributes) {
  for (const char* f : {"A.TXT", "B.txt", "AB.TXT", "README", ".hidden", "SUB/X.TXT"}) {
    // SUB has to exist before the file inside it can be written.
    if (std::string(f).find('/') != std::string::npos) host.MakeDir("SUB");
    host.WriteFile(f, "x");
  }
  host.MakeDir("DIR.D");
  using V = std::vector<std::string>;
  // The extension part .* also matches a name without a dot, as README shows, and ? stands for one
  // character, so ?.TXT leaves out AB.TXT. Letter case counts: *.TXT skips B.txt. Directories and
  // hidden names appear only when their attribute bits are asked for, and then in addition to the
  // plain files.
  struct Case {
    const char* pattern;
    uint8_t attr;
    V want;
  } cases[] = {
      {"*.*", kArchive, {"A.TXT", "AB.TXT", "B.txt", "README"}},
      {"*.*", kArchive | kDirectory, {"./", "../", "A.TXT", "AB.TXT", "B.txt", "DIR.D/", "README", "SUB/"}},
      {"*.*", kAnyFile, {"./", "../", ".hidden", "A.TXT", "AB.TXT", "B.txt", "DIR.D/", "README", "SUB/"}},
      {"*.TXT", kArchive, {"A.TXT", "AB.TXT"}},
      {"?.TXT", kArchive, {"A.TXT"}},
      {"?.*", kArchive, {"A.TXT", "B.txt"}},
      {"README.*", kArchive, {"README"}},
      {"*", kArchive, {"A.TXT", "AB.TXT", "B.txt", "README"}},
      {"SUB/*.*", kArchive | kDirectory, {"./", "../", "X.TXT"}},
      {"A*", kArchive, {"A.TXT", "AB.TXT"}},
      {"a.txt", kArchive, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.pattern, c.attr), c.want) << c.pattern;

  SearchRec rec;
  // A pattern without a match gives 18, the same code that ends a search, while a missing
  // directory gives 3.
  EXPECT_EQ(FindFirst("*.XYZ", kAnyFile, rec), 18);
  EXPECT_EQ(FindFirst("NODIR/*.*", kAnyFile, rec), 3);
  ASSERT_EQ(FindFirst("AB.TXT", kArchive, rec), 0);
  EXPECT_EQ(rec.size, 1u);
  EXPECT_EQ(rec.attr, kArchive);
  EXPECT_EQ(FindNext(rec), 18);
  // A leading dot is what makes a file hidden here.
  ASSERT_EQ(FindFirst(".hidden", kHidden, rec), 0);
  EXPECT_EQ(rec.attr & kHidden, kHidden);
}

TEST_F(DosTest, ChangeDirectoryAndFullPaths) {
  host.MakeDir("ONE/TWO");
  const std::string start = GetDir();
  EXPECT_EQ(start, host.Dir());
  EXPECT_EQ(ChDir("ONE/TWO"), 0);
  EXPECT_EQ(GetDir(), start + "/ONE/TWO");
  EXPECT_EQ(FExpand("../F.TXT"), start + "/ONE/F.TXT");
  // X does not exist, and neither need /a/b below: the path is worked out from its text. Empty and
  // single-dot parts drop out, and each double dot removes the part before it.
  EXPECT_EQ(FExpand("./X/../G"), start + "/ONE/TWO/G");
  EXPECT_EQ(FExpand("/a//b/./c/.."), "/a/b");
  Handle h;
  ASSERT_EQ(Create("HERE.TXT", h), 0);
  Close(h);
  EXPECT_TRUE(host.ReadFile("ONE/TWO/HERE.TXT").has_value()) << "relative to the current dir";
  EXPECT_EQ(ChDir(".."), 0);
  EXPECT_EQ(GetDir(), start + "/ONE");
  // A missing directory and a path that names a file both give 3, and a failed change leaves the
  // current directory as it was.
  EXPECT_EQ(ChDir("NOWHERE"), 3);
  EXPECT_EQ(ChDir("TWO/HERE.TXT"), 3);
  EXPECT_EQ(GetDir(), start + "/ONE");
  EXPECT_EQ(ChDir(start), 0);
  EXPECT_EQ(GetDir(), start);
}

TEST_F(DosTest, OwnFilesAreFoundWhateverTheCaseOfTheirNames) {
  host.WriteFile("koba.cal", "x");
  host.WriteFile("Koba.Ini", "x");
  host.WriteFile("KOBA.CQP", "x");
  // On a case-sensitive file system this is a second file beside KOBA.CQP, so the lookup has two
  // candidates and must prefer the exact name.
  host.WriteFile("koba.cqp", "x");
  host.MakeDir("KOBA.LOG");
  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {
      {"KOBA.CAL", "koba.cal"}, {"KOBA.INI", "Koba.Ini"},
      {"KOBA.CQP", "KOBA.CQP"},  // the exact name first
      {"KOBA.LOG", "KOBA.LOG"},  // a directory is no file: the name as asked
      {"KOBA.CQA", "KOBA.CQA"},  // none at all
  };
  for (const auto& c : cases) EXPECT_EQ(NameInAnyCase(c.asked), c.found) << c.asked;
}

TEST(DosMemory, ArenaExhaustionReportsTheLargestFreeBlock) {
  TestHost host;
  // Sizes in the arena are in paragraphs of 16 bytes: 65536 / 16 = 4096.
  host.Config().conventional_memory = 64 * 1024;  // 4096 paragraphs
  host.Attach();
  EXPECT_EQ(MaxAvail(), 4096);
  uint16_t a, b, c, max;
  ASSERT_EQ(AllocMem(1000, a, max), 0);
  ASSERT_EQ(AllocMem(2000, b, max), 0);
  ASSERT_EQ(AllocMem(1000, c, max), 0);
  // 4096 - 1000 - 2000 - 1000 = 96. The blocks cost nothing beyond their own size, and max is
  // filled in on success as well as on failure.
  EXPECT_EQ(max, 96);
  // One paragraph more than is left: error 8, insufficient memory, with max still telling what
  // would fit.
  EXPECT_EQ(AllocMem(97, c, max), 8);
  EXPECT_EQ(max, 96);
  EXPECT_EQ(FreeMem(b), 0);
  // The largest single block counts, not the sum: the hole of 2000 and the 96 at the end are not
  // added up.
  EXPECT_EQ(MaxAvail(), 2000) << "the freed hole";
  uint16_t d;
  ASSERT_EQ(AllocMem(1500, d, max), 0);
  EXPECT_EQ(d, b) << "first fit reuses the hole";
  // Error 9, invalid block: only the exact segment that AllocMem gave can be freed, and b + 1 lies
  // inside d.
  EXPECT_EQ(FreeMem(b + 1), 9);
  // Blocks do not overlap: each one's bytes are its own.
  std::fill(MemPtr(a), MemPtr(a) + 1000 * 16, 0xAA);
  // Block a is filled first, so if d reached into its end, the 0x55 bytes would show in the last
  // byte of a, checked next.
  std::fill(MemPtr(d), MemPtr(d) + 1500 * 16, 0x55);
  EXPECT_EQ(MemPtr(a)[1000 * 16 - 1], 0xAA);
  EXPECT_EQ(MemPtr(d)[0], 0x55);
  EXPECT_EQ(MemPtr(0x1234), nullptr);
}

TEST_F(DosTest, EnvironmentAndChildPrograms) {
  host.SetEnv("COMSPEC", "/bin/sh");
  EXPECT_EQ(GetEnv("ComSpec"), "/bin/sh") << "names match in any case";
  EXPECT_EQ(GetEnv("VOZEZUVO"), "");
  // Scripts the next child: exit code 3 after 2000 ms of virtual time.
  host.SetChildResult(3, 2000);
  int code = -1;
  // The return value only tells whether the program could be started; its exit code comes back in
  // code. A failed start gives 2 instead, as the last check shows.
  EXPECT_EQ(Exec("/bin/sh", "/c edit", code), 0);
  EXPECT_EQ(code, 3);
  EXPECT_EQ(host.NowMs(), 2000u) << "time passed while the child ran";
  ASSERT_EQ(host.Children().size(), 1u);
  EXPECT_EQ(host.Children()[0].program, "/bin/sh");
  EXPECT_EQ(host.Children()[0].tail, "/c edit");
  host.SetChildStartFails(true);
  EXPECT_EQ(Exec("/bin/none", "", code), 2);
}

}  // namespace
