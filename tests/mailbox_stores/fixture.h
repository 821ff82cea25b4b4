// Shared set-up of the mailbox store tests: the test world with a config folder of its own
// per test (the key of the protected passwords lives there), and a field table per record
// kind from which older-version fixtures are built and saved files are checked field by field.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "platform/secrets/secrets.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"
#include "records/main_window.h"
#include "records/store_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world.h"

namespace vt::test {

class MailboxStoreTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    SetDialogs(nullptr);
    ::setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
    secrets::ForgetKey();
  }
  void TearDown() override {
    secrets::ForgetKey();
    WorldTest::TearDown();
  }
  std::string Path(const std::string& name) const { return gDataPath + name; }
  std::string Bytes(const std::string& name) const {
    std::string b;
    (void)modTools::ReadAllBytes(Path(name), b);
    return b;
  }
  void Put(const std::string& name, const std::string& bytes) const {
    ASSERT_TRUE(modTools::AtomicWriteFile(Path(name), bytes));
  }
  TempDir config_;  // the config folder, apart from the data folder as in real use
};

// One stored field: kind 'S' LStr, 'P' protected LStr, 'R' reserved LStr (written empty,
// read and dropped), 'I' Integer, 'L' Long.
template <class T>
struct Field {
  std::string name;
  char kind;
  int16_t since;
  std::function<std::string(const T&)> get;
};

// The value a fixture stores in field i: "<name>-v" for texts, 100 + i for Integers,
// 1000 + i for Longs, unless the test gives one.
template <class T>
std::string StoredValue(const std::vector<Field<T>>& table, std::size_t i,
                        const std::map<std::string, std::string>& given) {
  auto it = given.find(table[i].name);
  if (it != given.end()) return it->second;
  switch (table[i].kind) {
    case 'I': return std::to_string(100 + i);
    case 'L': return std::to_string(1000 + i);
    default: return table[i].name + "-v";
  }
}

// Writes one record in the layout of version v (fields brought later are left out).
template <class T>
void WriteRecord(StoreWriter& w, const std::vector<Field<T>>& table, int16_t v,
                 const std::map<std::string, std::string>& given) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (v < table[i].since) continue;
    std::string value = StoredValue(table, i, given);
    switch (table[i].kind) {
      case 'I': w.Integer(static_cast<int16_t>(std::stoi(value))); break;
      case 'L': w.Long(std::stoi(value)); break;
      default: w.LStr(value);
    }
  }
}

// Reads one record of the current layout from a saved file and compares every field with
// the record in memory.
template <class T>
void ExpectSavedRecord(StoreReader& r, const std::vector<Field<T>>& table, const T& rec) {
  for (const auto& f : table) {
    std::string got;
    switch (f.kind) {
      case 'I': got = std::to_string(r.Integer()); break;
      case 'L': got = std::to_string(r.Long()); break;
      case 'P': {
        std::string stored = r.LStr();
        if (!stored.empty()) {
          EXPECT_TRUE(secrets::IsProtected(stored)) << f.name;
        }
        got = secrets::Unprotect(stored);
        break;
      }
      default: got = r.LStr();
    }
    ASSERT_FALSE(r.Failed()) << f.name;
    EXPECT_EQ(got, f.kind == 'R' ? "" : f.get(rec)) << f.name;
  }
}

}  // namespace vt::test

#define VT_S(T, f, since)                          \
  vt::test::Field<T> {                             \
#f, 'S', since, [](const T& x) { return x.f; } \
  }
#define VT_P(T, f, since)                          \
  vt::test::Field<T> {                             \
#f, 'P', since, [](const T& x) { return x.f; } \
  }
#define VT_I(T, f, since)                                          \
  vt::test::Field<T> {                                             \
#f, 'I', since, [](const T& x) { return std::to_string(x.f); } \
  }
#define VT_L(T, f, since)                                          \
  vt::test::Field<T> {                                             \
#f, 'L', since, [](const T& x) { return std::to_string(x.f); } \
  }
