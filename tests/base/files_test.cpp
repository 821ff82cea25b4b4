#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <iterator>

#include <filesystem>
#include <fstream>
#include <thread>

#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/fields.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace modTools;

namespace {
std::string Bytes(const std::string& path) {
  std::string s;
  (void)ReadAllBytes(path, s);
  return s;
}
}  // namespace

TEST(CountedText, WritesLengthThenBytes) {
  vt::test::TempDir dir;
  std::string p = dir.path() + "/c.dat";
  (void)WriteCountedText("abc", p);
  EXPECT_EQ(Bytes(p), std::string("\x03\x00\x00\x00"
                                  "abc",
                                  7));
  EXPECT_EQ(ReadCountedText(p), "abc");
  (void)WriteCountedText("", p);
  EXPECT_EQ(Bytes(p), std::string(4, '\0'));
  EXPECT_EQ(ReadCountedText(p), "");
}

TEST(CountedText, BadFilesReadEmpty) {
  vt::test::TempDir dir;
  std::string p = dir.path() + "/c.dat";
  struct Case {
    std::string bytes;
    std::string want;
  } cases[] = {
      {std::string("\xff\xff\xff\xff"
                   "abc",
                   7),
       ""},  // negative count
      {std::string("\x09\x00\x00\x00"
                   "abc",
                   7),
       ""},                                                  // count beyond the file
      {std::string("\x02\x00", 2), ""},                      // shorter than a count
      {std::string("\x01\x00\x00\x00\xe9", 5), "\xc3\xa9"},  // Windows-1252 byte reads as UTF-8
  };
  for (const auto& c : cases) {
    (void)AtomicWriteFile(p, c.bytes);
    EXPECT_EQ(ReadCountedText(p), c.want);
  }
  EXPECT_EQ(ReadCountedText(dir.path() + "/missing.dat"), "");
  EXPECT_FALSE(fs::exists(dir.path() + "/missing.dat"));
}

TEST(Files, WriteReadDeleteAndPatterns) {
  vt::test::TempDir dir;
  const std::string d = dir.path() + "/";
  // A write over a longer file leaves exactly the new text.
  (void)AtomicWriteFile(d + "w.txt", "a much longer old content");
  (void)WriteFile("new", d + "w.txt");
  EXPECT_EQ(Bytes(d + "w.txt"), "new");
  // Only spaces are trimmed; a line break stays.
  (void)WriteFile("  abc\n", d + "r.txt");
  EXPECT_EQ(ReadFile(d + "r.txt"), "abc\n");
  EXPECT_EQ(ReadFile(d + "none.txt"), "");
  EXPECT_FALSE(fs::exists(d + "none.txt"));

  fs::create_directories(d + "Temp/Unzip");
  for (const char* f : {"Temp/server.tmp", "Temp/poll.dat", "Temp/noextension", "Temp/Unzip/a.txt"})
    (void)AtomicWriteFile(d + f, "x");
  EXPECT_EQ(FileExists(d + "Temp/*.dat"), 1);
  EXPECT_EQ(FileExists(d + "Temp/*.xml"), 0);
  EXPECT_EQ(FileExists(d + "Temp"), 0);  // folders are no files
  EXPECT_EQ(FileExists(d + "Temp/Unzip/a.txt"), 1);
  EXPECT_EQ(DeleteFiles(d + "Temp/*.*"), 0);
  EXPECT_TRUE(fs::is_empty(d + "Temp/Unzip") == false);
  EXPECT_EQ(std::distance(fs::directory_iterator(d + "Temp"), fs::directory_iterator()), 1);  // only Unzip
  EXPECT_EQ(DeleteFiles(d + "Temp/missing.dat"), 1);
  EXPECT_EQ(DeleteFiles(d + "Temp/*.*"), 1);  // nothing to delete
  EXPECT_TRUE(fs::exists(d + "Temp/Unzip/a.txt"));

  // The literal delete never takes the name as a pattern.
  (void)AtomicWriteFile(d + "a*.txt", "x");
  (void)AtomicWriteFile(d + "ab.txt", "x");
  EXPECT_TRUE(DeleteFileLiteral(d + "a*.txt"));
  EXPECT_TRUE(fs::exists(d + "ab.txt"));
  EXPECT_FALSE(fs::exists(d + "a*.txt"));
  EXPECT_TRUE(DeleteFileLiteral(d + "a*.txt"));  // already gone
  EXPECT_FALSE(DeleteFileLiteral(d + "Temp"));   // a folder stays
  EXPECT_TRUE(fs::exists(d + "Temp"));

  EXPECT_EQ(GetFileSize(d + "missing"), "");
  (void)AtomicWriteFile(d + "big", std::string(1234567, 'x'));
  EXPECT_EQ(GetFileSize(d + "big"), "1,234,567");
}

TEST(Files, FailedWriteKeepsTheOldFile) {
  vt::test::TempDir dir;
  const std::string target = dir.path() + "/Mails.dat";
  const std::string old = std::string("\x0b\x00\x01\x00\x00\x00", 6) + "old complete store";
  ASSERT_TRUE(AtomicWriteFile(target, old));

  // A write that the file system stops part-way (a file size limit stands in for a full
  // disk; permission bits do not stop the superuser that the tests may run as).
  struct rlimit saved {};
  getrlimit(RLIMIT_FSIZE, &saved);
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool wrote = AtomicWriteFile(target, std::string(4096, 'n'));
  bool wroteCounted = WriteCountedText(std::string(4096, 'n'), target);
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(wrote);
  EXPECT_FALSE(wroteCounted);
  EXPECT_EQ(Bytes(target), old);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  // A folder that cannot take the file: missing, or a file where the folder should be.
  EXPECT_FALSE(WriteFile("x", dir.path() + "/missing/Mails.dat"));
  EXPECT_FALSE(WriteFile("x", target + "/inside.dat"));
  EXPECT_EQ(Bytes(target), old);

  // Written only while absent: an existing file is never replaced.
  EXPECT_FALSE(WriteFileIfAbsent("new", target));
  EXPECT_EQ(Bytes(target), old);
  EXPECT_TRUE(WriteFileIfAbsent("new", dir.path() + "/poll.dat"));
  EXPECT_EQ(Bytes(dir.path() + "/poll.dat"), "new");
}

// The files the programs create or rewrite in their folders (logs, lock files, temporary
// names) are never written through a link: a link at the name goes (what it points to keeps
// its bytes, and nothing is made where a dangling one points); a pipe or a folder there is
// refused without waiting on it.
TEST(Files, OwnFilesAreNeverWrittenThroughALink) {
  vt::test::TempDir dir, outside;
  const std::string kept = "the user's own bytes";
  enum class There { Nothing, File, Link, DanglingLink, Pipe, Folder };
  struct Case {
    const char* mode;
    There there;
    const char* after;  // nullptr: refused
  };
  const Case cases[] = {
      {"w", There::Nothing, "new"},      {"a", There::Nothing, "new"},      {"w", There::File, "new"},
      {"a", There::File, "oldnew"},      {"w", There::Link, "new"},         {"a", There::Link, "new"},
      {"w", There::DanglingLink, "new"}, {"a", There::DanglingLink, "new"}, {"w", There::Pipe, nullptr},
      {"a", There::Folder, nullptr},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    const std::string path = dir.path() + "/log" + std::to_string(i);
    const std::string target = outside.path() + "/file" + std::to_string(i);
    switch (c.there) {
      case There::Nothing: break;
      case There::File: ASSERT_TRUE(AtomicWriteFile(path, "old")); break;
      case There::Link: ASSERT_TRUE(AtomicWriteFile(target, kept)); [[fallthrough]];
      case There::DanglingLink: fs::create_symlink(target, path); break;
      case There::Pipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
      case There::Folder: fs::create_directory(path); break;
    }
    std::FILE* f = OpenOwnStreamToWrite(path, c.mode);
    if (!c.after) {
      EXPECT_EQ(f, nullptr);
      if (f) std::fclose(f);
      continue;
    }
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    EXPECT_EQ(std::fclose(f), 0);
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(Bytes(path), c.after);
    if (c.there == There::Link) {
      EXPECT_EQ(Bytes(target), kept);
    }
    if (c.there == There::DanglingLink) {
      EXPECT_FALSE(fs::exists(target));
    }
  }
}

TEST(Fields, CountStartEndGetFind) {
  struct Case {
    std::string text;
    int32_t n;
    int32_t count, start, end;
    std::string field;
  } cases[] = {
      {"", 1, 0, -1, -1, ""},       {"abc", 1, 1, 1, 3, "abc"},  {"a,,b", 2, 3, 3, 2, ""},
      {"a, b ,c", 2, 3, 3, 5, "b"}, {"ab,cd", 1, 2, 1, 2, "ab"}, {"ab,cd", 2, 2, 4, 5, "cd"},
      {"a,b,c", 0, 3, -1, -1, ""},  {"a,b,c", 4, 3, -1, -1, ""}, {",", 2, 2, 2, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " #" + std::to_string(c.n));
    EXPECT_EQ(FieldCount(c.text, ","), c.count);
    EXPECT_EQ(FieldStart(c.text, c.n, ","), c.start);
    EXPECT_EQ(FieldEnd(c.text, c.n, ","), c.end);
    EXPECT_EQ(GetField(c.text, c.n, ","), c.field);
  }
  EXPECT_EQ(FieldCount("a,b", ",,"), 1);  // a longer delimiter never matches

  struct Find {
    std::string text, list;
    int32_t want;
  } finds[] = {
      {"Hello World", "foo, WORLD", 2},       {"x", "a,,b", 2}, {"", "a", -1}, {"abc", "", -1}, {"abc", "x,y", -1},
      {"Buy CHEAP pills", "viagra,cheap", 2},
  };
  for (const auto& f : finds) EXPECT_EQ(FindField(f.text, f.list, ","), f.want) << f.text << " / " << f.list;

  struct Alnum {
    std::string text;
    int32_t pos;
    int16_t want;
  } alnums[] = {{"a-b", 2, -1}, {"a-b", 5, -1}, {"Z", 1, 1}, {"9", 1, 1}, {"\xc3\xa9", 1, -1}, {"a", 0, -1}};
  for (const auto& a : alnums) EXPECT_EQ(IsAlphanumeric(a.text, a.pos), a.want) << a.text << "@" << a.pos;

  struct Thousands {
    int64_t n;
    const char* want;
  } th[] = {{0, "0"}, {123, "123"}, {1000, "1,000"}, {1234567, "1,234,567"}, {999999, "999,999"}};
  for (const auto& t : th) EXPECT_EQ(FormatThousands(t.n), t.want);
}

TEST(FileNames, PartsAndSafeNames) {
  struct Case {
    std::string path, name, ext, base;
  } cases[] = {
      {"C:\\Mail\\Report.PDF", "Report.PDF", "pdf", "Report"},
      {"/home/u/archive.tar.gz", "archive.tar.gz", "gz", "archive.tar"},
      {"README", "README", "", "README"},
      {"name.", "name.", "", "name"},
      {"C:y.txt", "y.txt", "txt", "y"},
      {"dir.d/file", "file", "d/file", "file"},  // a "." in a folder counts for the extension
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileName(c.path), c.name) << c.path;
    EXPECT_EQ(GetExtension(c.path), c.ext) << c.path;
    EXPECT_EQ(GetBaseName(c.path), c.base) << c.path;
  }
  struct Safe {
    std::string in, want;
  } safe[] = {
      {"../../etc/passwd", "passwd"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"..", "file"},
      {"", "file"},
      {"a\nb\x01.txt", "ab.txt"},
      {"*.exe", "_.exe"},
      {".hidden", "hidden"},
      {"C:evil.bat", "evil.bat"},
      {"report.pdf", "report.pdf"},
  };
  for (const auto& s : safe) EXPECT_EQ(SafeFileName(s.in), s.want) << s.in;
  EXPECT_LE(SafeFileName(std::string(300, 'a') + ".txt").size(), 200u);
}

// A name is shown and saved as it reads: marks that steer the direction of text are
// dropped, and a long name is cut in its stem so that it keeps its extension.
TEST(FileNames, SafeNamesReadAsTheyAreAndKeepTheirExtension) {
  std::string e150;
  for (int i = 0; i < 150; ++i) e150 += "\xC3\xA9";  // é, two bytes each
  struct Case {
    std::string in, want;
  } cases[] = {
      {"photo\u202Egpj.exe", "photogpj.exe"},                  // right-to-left override
      {"\u202Aa\u202B\u202C\u202D.pdf\u200E\u200F", "a.pdf"},  // embeddings, pop, marks
      {"\u2066\u2067\u2068report\u2069.doc", "report.doc"},    // isolates
      {"\u061Cnote.txt", "note.txt"},                          // the Arabic letter mark
      {"ph\xE2\x80\u202E\xAEoto.txt", "photo.txt"},            // a mark that dropping another would join
      {"ph\xE2\x01\x80\xAEoto.txt", "photo.txt"},              // or dropping a control character
      {"caf\u00E9 \u05E9\u05DC\u05D5\u05DD.txt", "caf\u00E9 \u05E9\u05DC\u05D5\u05DD.txt"},  // letters stay
      {std::string(300, 'A') + ".txt", std::string(196, 'A') + ".txt"},
      {e150 + ".pdf", e150.substr(0, 196) + ".pdf"},  // never half a character
      {std::string(250, 'B') + ".eml", std::string(196, 'B') + ".eml"},
      {"a." + std::string(250, 'b'), "a." + std::string(198, 'b')},  // no extension to keep
      {std::string(250, 'C'), std::string(200, 'C')},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeFileName(c.in), c.want) << c.in;
}

// A commit away flushes on another thread and tells its result there: a file that cannot
// be opened for the flush fails it; a batch with nothing to flush is done at once.
TEST(Files, SyncBatchCommitsAwayFromTheCallingThread) {
  vt::test::TempDir dir;
  const std::string d = dir.path() + "/";
  std::thread::id flusher;
  gBeforeBatchFlush = [&] { flusher = std::this_thread::get_id(); };
  SyncBatch batch;
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(AtomicWriteFile(d + "f" + std::to_string(i), "x"));
  const SyncBatch::Away away = batch.CommitAway();
  EXPECT_TRUE(away.Wait());
  EXPECT_TRUE(away.Done());
  EXPECT_NE(flusher, std::thread::id());
  EXPECT_NE(flusher, std::this_thread::get_id());
  flusher = std::thread::id();
  EXPECT_TRUE(batch.CommitAway().Done()) << "nothing left to flush";
  EXPECT_EQ(flusher, std::thread::id());
  batch.Add(d + "f1/not-a-folder");  // its folder is a file: it cannot be opened
  EXPECT_FALSE(batch.CommitAway().Wait());
  gBeforeBatchFlush = nullptr;
}

// A batch leaves the flush of many files to one commit; the files are in place at once,
// and the commit succeeds also for files deleted meanwhile (else an intake could never
// finish its bundle).
TEST(Files, SyncBatchCommitsManyFilesAndNests) {
  vt::test::TempDir dir;
  const std::string d = dir.path() + "/";
  fs::create_directories(d + "sub");
  EXPECT_EQ(SyncBatch::Current(), nullptr);
  {
    SyncBatch batch;
    EXPECT_EQ(SyncBatch::Current(), &batch);
    for (int i = 0; i < 300; ++i)
      ASSERT_TRUE(AtomicWriteFile(d + (i % 2 ? "sub/" : "") + "f" + std::to_string(i), std::to_string(i)));
    EXPECT_EQ(Bytes(d + "sub/f299"), "299");
    ASSERT_TRUE(WriteFileIfAbsent("once", d + "only"));
    EXPECT_FALSE(WriteFileIfAbsent("twice", d + "only"));
    DeleteFileLiteral(d + "f10");
    {
      SyncBatch inner;
      ASSERT_TRUE(WriteFile("inner", d + "inner.txt"));
      EXPECT_TRUE(inner.Commit());
    }
    EXPECT_EQ(SyncBatch::Current(), &batch);
    EXPECT_TRUE(batch.Commit());
    EXPECT_TRUE(batch.Commit()) << "nothing left to flush";
    ASSERT_TRUE(WriteFile("a", d + "a.txt"));
    DeleteFileLiteral(d + "a.txt");
    EXPECT_TRUE(batch.Commit());
  }
  EXPECT_EQ(SyncBatch::Current(), nullptr);
  EXPECT_EQ(Bytes(d + "only"), "once");
  EXPECT_EQ(Bytes(d + "inner.txt"), "inner");
  EXPECT_FALSE(fs::exists(d + "f10"));
  // Only the finished files are left, no temporary ones.
  int files = 0;
  for (const auto& e : fs::recursive_directory_iterator(d))
    if (e.is_regular_file()) ++files;
  EXPECT_EQ(files, 299 + 2);
}
