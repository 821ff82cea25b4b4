#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/oledate.h"
#include "records/store_file.h"
#include "tests/support/temp_dir.h"

using vt::StoreReader;
using vt::StoreWriter;

namespace {

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A small record of the shape every store has: top-level texts as LStr, a nested Files
// block, a date, a flag and a colour.
struct Rec {
  std::string key;
  int32_t number = 0;
  vt::clsFiles files;
  std::string name;
  vt::OleDate date = 0;
  int16_t flag = 0;
  int32_t colour = 0;

  void Write(StoreWriter& w) const {
    w.LStr(key);
    w.Long(number);
    files.WriteProperties(w);
    w.LStr(name);
    w.Date(date);
    w.Flag(flag);
    w.Colour(colour);
  }
  void Read(StoreReader& r) {
    key = r.LStr();
    number = r.Long();
    files.ReadProperties(r);
    name = r.LStr();
    date = r.Date();
    flag = r.Flag();
    colour = r.Colour();
  }
};

std::shared_ptr<Rec> MakeRec(int i, int nFiles) {
  auto rec = std::make_shared<Rec>();
  rec->key = "1000" + std::to_string(i) + "x";
  rec->number = i;
  rec->name = "record " + std::to_string(i);
  rec->date = vt::MakeDate(2004, 3, 5, 7, 8, 9) + i;
  rec->flag = static_cast<int16_t>(i % 2);
  rec->colour = 0x302010 + i;
  for (int k = 0; k < nFiles; ++k) {
    auto f = std::make_shared<vt::clsFile>();
    f->filePath = "/data/Attachments/" + std::to_string(i) + "-" + std::to_string(k) + ".pdf";
    f->filename = std::to_string(k) + ".pdf";
    rec->files.Add(f);
  }
  return rec;
}

std::string WriteStore(const std::vector<std::shared_ptr<Rec>>& recs, int32_t count) {
  StoreWriter w;
  w.Integer(3);
  w.Long(count);
  for (const auto& r : recs) r->Write(w);
  return w.Data();
}

struct ReadResult {
  std::vector<std::shared_ptr<Rec>> recs;
  bool ok = true;
};

// A store reader as every collection has one: version, count, records added as they come.
ReadResult ReadStore(const std::string& bytes) {
  ReadResult out;
  StoreReader r(bytes);
  r.Integer();
  int32_t n = r.Long();
  vt::ReadRecords(r, n, [&] {
    auto rec = std::make_shared<Rec>();
    rec->Read(r);
    if (!r.Failed()) out.recs.push_back(rec);
  });
  out.ok = !r.Failed();
  return out;
}

}  // namespace

TEST(StoreEncoding, EveryFieldByteForByte) {
  struct Case {
    const char* what;
    std::function<void(StoreWriter&)> write;
    std::string hex;
  } cases[] = {
      {"Integer 0", [](StoreWriter& w) { w.Integer(0); }, "00 00"},
      {"Integer 258", [](StoreWriter& w) { w.Integer(258); }, "02 01"},
      {"Integer -1", [](StoreWriter& w) { w.Integer(-1); }, "ff ff"},
      {"Integer max", [](StoreWriter& w) { w.Integer(32767); }, "ff 7f"},
      {"Integer min", [](StoreWriter& w) { w.Integer(-32768); }, "00 80"},
      {"Long", [](StoreWriter& w) { w.Long(0x12345678); }, "78 56 34 12"},
      {"Long -2", [](StoreWriter& w) { w.Long(-2); }, "fe ff ff ff"},
      {"Long min", [](StoreWriter& w) { w.Long(INT32_MIN); }, "00 00 00 80"},
      {"Date none", [](StoreWriter& w) { w.Date(0); }, "00 00 00 00 00 00 00 00"},
      {"Date 1", [](StoreWriter& w) { w.Date(1.0); }, "00 00 00 00 00 00 f0 3f"},
      {"Date -1", [](StoreWriter& w) { w.Date(-1.0); }, "00 00 00 00 00 00 f0 bf"},
      {"Date 2000-01-01", [](StoreWriter& w) { w.Date(vt::MakeDate(2000, 1, 1)); }, "00 00 00 00 c0 d5 e1 40"},
      {"Date 2000-01-01 18:00", [](StoreWriter& w) { w.Date(vt::MakeDate(2000, 1, 1, 18)); },
       "00 00 00 00 d8 d5 e1 40"},
      {"flag on", [](StoreWriter& w) { w.Flag(1); }, "01 00"},
      {"flag off", [](StoreWriter& w) { w.Flag(0); }, "00 00"},
      {"colour", [](StoreWriter& w) { w.Colour(0x10 + 256 * 0x20 + 65536 * 0x30); }, "10 20 30 00"},
      {"LStr empty", [](StoreWriter& w) { w.LStr(""); }, "00 00 00 00"},
      {"LStr abc", [](StoreWriter& w) { w.LStr("abc"); }, "03 00 00 00 61 62 63"},
      {"LStr UTF-8", [](StoreWriter& w) { w.LStr("\xc3\xa9"); }, "02 00 00 00 c3 a9"},
      {"IStr empty", [](StoreWriter& w) { w.IStr(""); }, "00 00"},
      {"IStr abc", [](StoreWriter& w) { w.IStr("abc"); }, "03 00 61 62 63"},
      {"Files empty", [](StoreWriter& w) { vt::clsFiles().WriteProperties(w); }, "01 00 00 00 00 00"},
      {"Files one",
       [](StoreWriter& w) {
         vt::clsFiles f;
         auto e = std::make_shared<vt::clsFile>();
         e->filePath = "/p";
         e->filename = "p";
         f.Add(e);
         f.WriteProperties(w);
       },
       "01 00 01 00 00 00 02 00 2f 70 01 00 70"},
  };
  for (const auto& c : cases) {
    StoreWriter w;
    c.write(w);
    EXPECT_EQ(Hex(w.Data()), c.hex) << c.what;
  }
}

TEST(StoreEncoding, IStrIsCutWithoutSplittingACharacter) {
  struct Case {
    std::string text;
    std::size_t wantBytes;
  } cases[] = {
      {std::string(32767, 'a'), 32767},
      {std::string(40000, 'a'), 32767},
      {std::string(32766, 'a') + "\xc3\xa9", 32766},          // a 2-byte character across the limit
      {std::string(32765, 'a') + "\xe2\x82\xac", 32765},      // a 3-byte character across the limit
      {std::string(32764, 'a') + "\xf0\x9f\x98\x80", 32764},  // a 4-byte character
      {std::string(32765, 'a') + "\xc3\xa9", 32767},          // fits exactly
  };
  for (const auto& c : cases) {
    StoreWriter w;
    w.IStr(c.text);
    StoreReader r(w.Data());
    std::string back = r.IStr();
    EXPECT_FALSE(r.Failed());
    EXPECT_EQ(back.size(), c.wantBytes);
    EXPECT_EQ(back, c.text.substr(0, c.wantBytes));
    EXPECT_EQ(w.Data().size(), 2 + c.wantBytes);
  }
}

TEST(StoreEncoding, ReaderTakesEveryFieldBackAndStopsAtTheFirstFault) {
  StoreWriter w;
  w.Integer(-2);
  w.Long(-70000);
  w.Date(vt::MakeDate(2004, 3, 5, 7, 8, 9));
  w.Flag(1);
  w.Colour(0xABCDEF);
  w.LStr("h\xc3\xa9llo");
  w.IStr("");
  StoreReader r(w.Data());
  EXPECT_EQ(r.Integer(), -2);
  EXPECT_EQ(r.Long(), -70000);
  EXPECT_EQ(r.Date(), vt::MakeDate(2004, 3, 5, 7, 8, 9));
  EXPECT_EQ(r.Flag(), 1);
  EXPECT_EQ(r.Colour(), 0xABCDEF);
  EXPECT_EQ(r.LStr(), "h\xc3\xa9llo");
  EXPECT_EQ(r.IStr(), "");
  EXPECT_FALSE(r.Failed());
  EXPECT_TRUE(r.AtEnd());

  struct Bad {
    const char* what;
    std::string bytes;
    std::function<std::string(StoreReader&)> read;
    std::string want;
    bool failed;
  } cases[] = {
      {"Windows-1252 text",
       std::string("\x04\x00\x00\x00"
                   "caf\xe9",
                   8),
       [](StoreReader& r) { return r.LStr(); }, "caf\xc3\xa9", false},
      {"short Integer", std::string("\x01", 1), [](StoreReader& r) { return std::to_string(r.Integer()); }, "0", true},
      {"short Long", std::string("\x01\x02\x03", 3), [](StoreReader& r) { return std::to_string(r.Long()); }, "0",
       true},
      {"short Date", std::string(7, '\x01'), [](StoreReader& r) { return std::to_string(r.Date()); }, "0.000000", true},
      {"negative LStr",
       std::string("\xff\xff\xff\xff"
                   "abc",
                   7),
       [](StoreReader& r) { return r.LStr(); }, "", true},
      {"huge LStr",
       std::string("\xff\xff\xff\x7f"
                   "abc",
                   7),
       [](StoreReader& r) { return r.LStr(); }, "", true},
      {"LStr past the end",
       std::string("\x04\x00\x00\x00"
                   "abc",
                   7),
       [](StoreReader& r) { return r.LStr(); }, "", true},
      {"negative IStr",
       std::string("\xff\xff"
                   "ab",
                   4),
       [](StoreReader& r) { return r.IStr(); }, "", true},
      {"IStr past the end",
       std::string("\x05\x00"
                   "ab",
                   4),
       [](StoreReader& r) { return r.IStr(); }, "", true},
      {"after a fault",
       std::string("\x05\x00"
                   "ab",
                   4),
       [](StoreReader& r) {
         r.Long();
         r.Long();
         return r.IStr();
       },
       "", true},
  };
  for (const auto& c : cases) {
    StoreReader b(c.bytes);
    EXPECT_EQ(c.read(b), c.want) << c.what;
    EXPECT_EQ(b.Failed(), c.failed) << c.what;
  }
  StoreReader missing;
  vt::test::TempDir dir;
  EXPECT_FALSE(missing.Open(dir.path() + "/Missing.dat"));
  EXPECT_TRUE(missing.Failed());
}

TEST(FilesBlock, VersionsCountsAndOrder) {
  // Each block is followed by an Integer 77, which must be read from the right place.
  auto entry = [](const std::string& s) { return std::string(1, static_cast<char>(s.size())) + '\0' + s; };
  const std::string tail("\x4d\x00", 2);
  struct Case {
    const char* what;
    std::string block;
    std::vector<std::pair<std::string, std::string>> want;
    bool failed;
  } cases[] = {
      {"count 0", std::string("\x01\x00\x00\x00\x00\x00", 6) + tail, {}, false},
      {"negative count", std::string("\x01\x00\xff\xff\xff\xff", 6) + tail, {}, false},
      {"version 0: paths only",
       std::string("\x00\x00\x02\x00\x00\x00", 6) + entry("/a") + entry("/b") + tail,
       {{"/a", ""}, {"/b", ""}},
       false},
      {"version 1: paths and names",
       std::string("\x01\x00\x02\x00\x00\x00", 6) + entry("/a") + entry("a") + entry("/b") + entry("b") + tail,
       {{"/a", "a"}, {"/b", "b"}},
       false},
      {"count beyond the file",
       std::string("\x01\x00\x00\x10\x00\x00", 6) + entry("/a") + entry("a") + tail,
       {{"/a", "a"}},
       true},
  };
  for (const auto& c : cases) {
    StoreReader r(c.block);
    vt::clsFiles files;
    files.ReadProperties(r);
    int16_t after = r.Integer();
    ASSERT_EQ(files.count(), static_cast<int32_t>(c.want.size())) << c.what;
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(files.Item(static_cast<int32_t>(i) + 1)->filePath, c.want[i].first) << c.what;
      EXPECT_EQ(files.Item(static_cast<int32_t>(i) + 1)->filename, c.want[i].second) << c.what;
    }
    EXPECT_EQ(r.Failed(), c.failed) << c.what;
    if (!c.failed) {
      EXPECT_EQ(after, 77) << c.what;
    }
  }
  // A block of more than 1000 entries (the writer sets no limit) reads back whole, and the
  // fields after it are still read from the right place.
  auto big = MakeRec(1, 1500);
  StoreWriter w;
  big->Write(w);
  StoreReader r(w.Data());
  Rec back;
  back.Read(r);
  EXPECT_FALSE(r.Failed());
  ASSERT_EQ(back.files.count(), 1500);
  EXPECT_EQ(back.files.Item(1500)->filename, "1499.pdf");
  EXPECT_EQ(back.name, big->name);
}

TEST(StoreFile, SaveAndLoadKeepOrderAndFields) {
  vt::test::TempDir dir;
  const std::string path = dir.path() + "/Test.dat";
  std::vector<std::shared_ptr<Rec>> recs;
  for (int i = 0; i < 5; ++i) recs.push_back(MakeRec(i, i % 3));
  StoreWriter w;
  w.Integer(3);
  w.Long(static_cast<int32_t>(recs.size()));
  for (const auto& r : recs) r->Write(w);
  ASSERT_TRUE(w.Commit(path));

  std::string bytes;
  ASSERT_TRUE(modTools::ReadAllBytes(path, bytes));
  ReadResult got = ReadStore(bytes);
  EXPECT_TRUE(got.ok);
  ASSERT_EQ(got.recs.size(), recs.size());
  for (std::size_t i = 0; i < recs.size(); ++i) {
    EXPECT_EQ(got.recs[i]->key, recs[i]->key);
    EXPECT_EQ(got.recs[i]->name, recs[i]->name);
    EXPECT_EQ(got.recs[i]->date, recs[i]->date);
    EXPECT_EQ(got.recs[i]->flag, recs[i]->flag);
    EXPECT_EQ(got.recs[i]->colour, recs[i]->colour);
    ASSERT_EQ(got.recs[i]->files.count(), recs[i]->files.count());
    for (int32_t k = 1; k <= recs[i]->files.count(); ++k)
      EXPECT_EQ(got.recs[i]->files.Item(k)->filePath, recs[i]->files.Item(k)->filePath);
  }
  // An empty collection is the version and a count of 0: 6 bytes, no record, no failure.
  EXPECT_EQ(Hex(WriteStore({}, 0)), "03 00 00 00 00 00");
  EXPECT_TRUE(ReadStore(WriteStore({}, 0)).ok);
}

TEST(StoreFile, TruncatedGarbageAndHostileCounts) {
  std::vector<std::shared_ptr<Rec>> recs;
  for (int i = 0; i < 4; ++i) recs.push_back(MakeRec(i, 2));
  const std::string full = WriteStore(recs, 4);
  // Where each record ends, to know how many whole records a prefix holds.
  std::vector<std::size_t> ends;
  for (std::size_t k = 1; k <= recs.size(); ++k)
    ends.push_back(WriteStore({recs.begin(), recs.begin() + static_cast<std::ptrdiff_t>(k)}, 4).size());

  // Cut at every length: the whole records before the cut are kept, the cut one is not,
  // and the read reports the fault.
  for (std::size_t len = 0; len < full.size(); ++len) {
    ReadResult got = ReadStore(full.substr(0, len));
    std::size_t whole = 0;
    while (whole < ends.size() && ends[whole] <= len) ++whole;
    ASSERT_EQ(got.recs.size(), whole) << "cut at " << len;
    ASSERT_FALSE(got.ok) << "cut at " << len;
    for (std::size_t i = 0; i < whole; ++i) ASSERT_EQ(got.recs[i]->key, recs[i]->key);
  }
  EXPECT_TRUE(ReadStore(full).ok);

  struct Count {
    int32_t count;
    std::size_t want;
    bool ok;
  } counts[] = {
      {0, 0, true},                         // nothing read, no failure
      {-1, 0, true},                        // negative: nothing read
      {INT32_MIN, 0, true},  {2, 2, true},  // fewer than the file holds: the rest is ignored
      {100000, 4, false},                   // more than the file holds: records kept, fault reported
      {INT32_MAX, 4, false},
  };
  for (const auto& c : counts) {
    ReadResult got = ReadStore(WriteStore(recs, c.count));
    EXPECT_EQ(got.recs.size(), c.want) << c.count;
    EXPECT_EQ(got.ok, c.ok) << c.count;
  }

  // Records that read no byte (every field from a later version) cannot multiply a huge
  // count into an unbounded number of records.
  StoreWriter w;
  w.Integer(0);
  w.Long(INT32_MAX);
  w.Long(1);
  StoreReader r(w.Data());
  r.Integer();
  int calls = 0;
  int32_t done = vt::ReadRecords(r, r.Long(), [&] { ++calls; });
  EXPECT_EQ(done, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(r.Failed());

  // Garbage never crashes and never yields more records than it has bytes for.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string junk(rng() % 200, '\0');
    for (char& ch : junk) ch = static_cast<char>(rng());
    if (round % 2 == 0 && junk.size() > 6) junk.replace(0, 6, full.substr(0, 6));  // a real header
    ReadResult got = ReadStore(junk);
    EXPECT_LE(got.recs.size(), junk.size() / 20);
  }
}

// The room reserved before reading the records a head announces: what the rest of the file
// can hold at the least bytes a record takes, never more than a sane maximum, so a damaged
// count reserves nothing the file cannot fill.
TEST(StoreFile, RoomReservedForAHeadsCountIsBoundedByTheFile) {
  struct Case {
    int32_t count;
    std::size_t remaining;
    std::size_t want;
  } cases[] = {
      {0, 1000, 0},
      {-5, 1000, 0},
      {INT32_MIN, 1000, 0},
      {10, 1000, 10},
      {100, 160, 10},
      {100, 15, 0},
      {INT32_MAX, 64 << 20, 1 << 20},
      {INT32_MAX, 1600, 100},
      {99999, 40 << 20, 99999},
  };
  for (const auto& c : cases) {
    StoreReader r(std::string(c.remaining, 'x'));
    EXPECT_EQ(vt::RecordsToReserve(r, c.count), c.want) << c.count << " in " << c.remaining;
  }
  StoreReader failed(std::string(1000, 'x'));
  failed.Skip(2000);
  EXPECT_EQ(vt::RecordsToReserve(failed, 10), 0u);
}

// The version and count that open every store file and nested block: a file that ends
// inside them reads as failed, an older layout than the reader knows as an empty store.
// A collection of layout version 14, for its store head.
struct HeadCollection {
  static constexpr int16_t kVersion = 14;
  int16_t ReadOK = 7;
};

TEST(StoreFile, HeadOfStoresAndBlocks) {
  using Collection = HeadCollection;
  auto bytes = [](std::initializer_list<int32_t> fields, bool cutCount = false) {
    StoreWriter w;
    auto it = fields.begin();
    if (it != fields.end()) w.Integer(static_cast<int16_t>(*it++));
    if (it != fields.end()) w.Long(*it++);
    std::string b = w.Data();
    if (cutCount && b.size() > 2) b.resize(b.size() - 1);
    return b;
  };
  struct Case {
    std::string file;
    int16_t oldest;
    bool read;
    int16_t readOK;
    int16_t version;
    int32_t count;
  };
  // Every version from 1 up reads (a later one in this layout); below 1 is no store file.
  const int16_t any = 1;
  const std::vector<Case> cases = {
      {bytes({}), any, false, 0, 0, 0},
      {bytes({13}), any, false, 0, 0, 0},
      {bytes({13, 5}, true), any, false, 0, 0, 0},
      {bytes({13, 5}), any, true, 1, 13, 5},
      {bytes({13, -4}), any, true, 1, 13, -4},
      {bytes({1, 5}), any, true, 1, 1, 5},
      {bytes({14, 5}), any, true, 1, 14, 5},
      {bytes({15, 5}), any, true, 1, 15, 5},
      {bytes({0, 5}), any, false, 0, 0, 0},
      {bytes({-1, 5}), any, false, 0, 0, 0},
      {bytes({-32768 | 14, 5}), any, false, 0, 0, 0},
      {bytes({12, 5}), 13, false, 0, 0, 0},
      {bytes({12}), 13, false, 0, 0, 0},
      {bytes({13, 5}), 13, true, 1, 13, 5},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Collection coll;
    StoreReader r(c.file);
    auto head = vt::ReadStoreHead(coll, r, c.oldest);
    EXPECT_EQ(head.has_value(), c.read) << i;
    EXPECT_EQ(coll.ReadOK, c.readOK) << i;
    if (head) {
      EXPECT_EQ(head->version, c.version) << i;
      EXPECT_EQ(head->count, c.count) << i;
    }
  }
  StoreReader whole(bytes({2, 3}));
  auto block = vt::ReadBlockHead(whole);
  ASSERT_TRUE(block.has_value());
  EXPECT_EQ(block->version, 2);
  EXPECT_EQ(block->count, 3);
  StoreReader cut(bytes({2, 3}, true));
  EXPECT_FALSE(vt::ReadBlockHead(cut).has_value());
  EXPECT_TRUE(cut.Failed());
}

TEST(KeyedList, HundredThousandRecords) {
  struct Item {
    std::string key;
  };
  vt::KeyedList<Item> list;
  const int n = 100000;
  auto key = [](int i) { return std::to_string(10000 + i) + "x"; };
  for (int i = 0; i < n; ++i) {
    auto it = std::make_shared<Item>();
    it->key = key(i);
    ASSERT_TRUE(list.Add(it, it->key));
  }
  EXPECT_FALSE(list.Add(std::make_shared<Item>(), key(5)));  // a key already present
  EXPECT_EQ(list.count(), n);
  for (int i = 0; i < n; i += 997) {
    ASSERT_EQ(list.Item(key(i))->key, key(i));
    ASSERT_EQ(list.IndexOf(key(i)), i + 1);
    ASSERT_EQ(list.Item(i + 1)->key, key(i));
  }
  EXPECT_EQ(list.Item(key(n)), nullptr);
  EXPECT_EQ(list.IndexOf("nokey"), -1);
  EXPECT_EQ(list.Item(0), nullptr);
  EXPECT_EQ(list.Item(n + 1), nullptr);

  // Remove every even record; the others keep their order and move up.
  for (int i = 0; i < n; i += 2) ASSERT_TRUE(list.Remove(key(i)));
  EXPECT_FALSE(list.Remove(key(0)));  // already gone: nothing changes
  EXPECT_EQ(list.count(), n / 2);
  for (int k = 1; k <= n / 2; k += 499) ASSERT_EQ(list.Item(k)->key, key(2 * k - 1));
  EXPECT_EQ(list.IndexOf(key(n - 1)), n / 2);
  int32_t pos = 0;
  bool ordered = true;
  list.ForEach([&](const std::shared_ptr<Item>& it) { ordered = ordered && it->key == key(2 * pos++ + 1); });
  EXPECT_TRUE(ordered);
  // A removed key may be used again; it goes to the end.
  ASSERT_TRUE(list.Add(std::make_shared<Item>(Item{key(0)}), key(0)));
  EXPECT_EQ(list.IndexOf(key(0)), n / 2 + 1);
}

TEST(KeyedList, MixedOperationsMatchAPlainList) {
  struct Item {
    std::string key;
  };
  vt::KeyedList<Item> list;
  std::vector<std::string> model;
  std::mt19937 rng(11);
  int next = 0;
  for (int step = 0; step < 20000; ++step) {
    unsigned op = rng() % 10;
    if (op < 5 || model.empty()) {
      std::string k = std::to_string(next++) + "x";
      ASSERT_TRUE(list.Add(std::make_shared<Item>(Item{k}), k));
      model.push_back(k);
    } else if (op < 8) {
      std::size_t at = rng() % model.size();
      ASSERT_EQ(list.IndexOf(model[at]), static_cast<int32_t>(at) + 1);
      ASSERT_TRUE(op == 5 ? list.RemoveAt(static_cast<int32_t>(at) + 1) : list.Remove(model[at]));
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      std::size_t at = rng() % model.size();
      ASSERT_EQ(list.Item(static_cast<int32_t>(at) + 1)->key, model[at]);
    }
    ASSERT_EQ(list.count(), static_cast<int32_t>(model.size()));
  }
  std::vector<std::string> keys;
  for (const auto& it : list.All()) keys.push_back(it->key);
  EXPECT_EQ(keys, model);

  // Removing every record from the front, each after a position lookup, as a "clear" does.
  vt::KeyedList<Item> big;
  for (int i = 0; i < 100000; ++i) big.Add(std::make_shared<Item>(Item{std::to_string(i)}), std::to_string(i));
  for (int i = 0; i < 100000; ++i) {
    auto first = big.Item(1);
    ASSERT_EQ(first->key, std::to_string(i));
    ASSERT_EQ(big.IndexOf(first->key), 1);
    ASSERT_TRUE(big.Remove(first->key));
  }
  EXPECT_EQ(big.count(), 0);
  EXPECT_EQ(big.Item(1), nullptr);
}

// A record filed under a new key keeps its place and is found under that key only, also
// after enough removals around it have made the list drop its empty slots.
TEST(KeyedList, RekeyedRecordsSurviveRemovalsAndCompaction) {
  struct Item {
    int n;
  };
  vt::KeyedList<Item> list;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(list.Add(std::make_shared<Item>(Item{i}), "k" + std::to_string(i)));
  for (int i = 0; i < 1000; i += 2) ASSERT_TRUE(list.Rekey("k" + std::to_string(i), "renamed" + std::to_string(i)));
  EXPECT_FALSE(list.Rekey("renamed0", "k1"));  // taken
  for (int i = 1; i < 1000; i += 2) ASSERT_TRUE(list.Remove("k" + std::to_string(i)));
  ASSERT_EQ(list.count(), 500);
  for (int i = 0; i < 1000; i += 2) {
    const std::string key = "renamed" + std::to_string(i);
    ASSERT_EQ(list.IndexOf(key), i / 2 + 1) << key;
    ASSERT_EQ(list.Item(key)->n, i);
    EXPECT_FALSE(list.Exists("k" + std::to_string(i)));
  }
  // One more removal: the empty slots now outnumber the records and are dropped.
  ASSERT_TRUE(list.RemoveAt(1));
  EXPECT_FALSE(list.Exists("renamed0"));
  for (int i = 2; i < 1000; i += 2) {
    const std::string key = "renamed" + std::to_string(i);
    ASSERT_EQ(list.IndexOf(key), i / 2) << key;
    ASSERT_EQ(list.Item(key)->n, i);
  }
  ASSERT_TRUE(list.Rekey("renamed2", "first"));
  EXPECT_EQ(list.IndexOf("first"), 1);
  EXPECT_TRUE(list.Remove("first"));
  EXPECT_EQ(list.Item(1)->n, 4);
}

// A store written straight to its file (in pieces, never whole in memory) holds the same
// bytes as one built in memory and reads back whole, however far the reader goes (it gives
// back the pages behind it); a write that fails part-way or is given up leaves the last
// complete file and no temporary file.
TEST(StoreFile, StreamedSaveMatchesAndFailsSafely) {
  vt::test::TempDir dir;
  const std::string target = dir.path() + "/Mails.dat";
  constexpr int kRecords = 8000;  // about 24 MB: many pieces, and pages given back on reading
  const std::string text(1500, 'm');
  auto encode = [&](StoreWriter& w) {
    w.Integer(11);
    w.Long(kRecords);
    for (int i = 0; i < kRecords; ++i) {
      w.LStr("Mail" + std::to_string(i) + ".xml");
      w.Date(38000.5 + i);
      w.IStr(text);
      w.LStr(text + "\xc3\xa9");
    }
  };
  StoreWriter memory;
  encode(memory);
  {
    StoreWriter streamed(target);
    encode(streamed);
    ASSERT_TRUE(streamed.Commit(target));
  }
  std::string onDisk;
  ASSERT_TRUE(modTools::ReadAllBytes(target, onDisk));
  EXPECT_EQ(onDisk.size(), memory.Data().size());
  EXPECT_TRUE(onDisk == memory.Data());
  {
    StoreReader r;
    ASSERT_TRUE(r.Open(target));
    EXPECT_EQ(r.Integer(), 11);
    ASSERT_EQ(r.Long(), kRecords);
    int whole = 0;
    for (int i = 0; i < kRecords && !r.Failed(); ++i) {
      bool same = r.LStr() == "Mail" + std::to_string(i) + ".xml";
      same = r.Date() == 38000.5 + i && same;
      same = r.IStr() == text && same;
      same = r.LStr() == text + "\xc3\xa9" && same;
      whole += same;
    }
    EXPECT_EQ(whole, kRecords);
    EXPECT_FALSE(r.Failed());
    EXPECT_TRUE(r.AtEnd());
  }

  auto filesIn = [&] {
    return std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator());
  };
  {  // Given up before its end (an encoder that failed): nothing changes.
    StoreWriter abandoned(target);
    encode(abandoned);
  }
  EXPECT_EQ(filesIn(), 1);
  {  // The file system stops the write part-way (a file size limit stands in for a full disk).
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 2 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    StoreWriter cut(target);
    encode(cut);
    bool committed = cut.Commit(target);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(committed);
  }
  std::string after;
  ASSERT_TRUE(modTools::ReadAllBytes(target, after));
  EXPECT_TRUE(after == onDisk);
  EXPECT_EQ(filesIn(), 1);
}
