// Feeds arbitrary bytes to the store reader as a store file of records that carry every
// field kind and a nested Files block. Whatever was read must write back and read again
// to the same records, without a fault.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/store_file.h"

namespace {

struct Rec {
  std::string key;
  int32_t number = 0;
  vt::clsFiles files;
  std::string name;
  vt::OleDate date = 0;
  int16_t flag = 0;
  std::string note;

  void Read(vt::StoreReader& r, int16_t version) {
    key = r.LStr();
    number = r.Long();
    if (version >= 2) files.ReadProperties(r);
    name = r.LStr();
    date = r.Date();
    flag = r.Flag();
    if (version >= 3) note = r.IStr();
  }
  void Write(vt::StoreWriter& w) const {
    w.LStr(key);
    w.Long(number);
    files.WriteProperties(w);
    w.LStr(name);
    w.Date(date);
    w.Flag(flag);
    w.IStr(note);
  }
};

std::vector<std::shared_ptr<Rec>> ReadAll(const std::string& bytes, bool& failed, int16_t* versionOut = nullptr) {
  std::vector<std::shared_ptr<Rec>> out;
  vt::StoreReader r(bytes);
  int16_t version = r.Integer();
  if (versionOut) *versionOut = version;
  int32_t n = r.Long();
  vt::ReadRecords(r, n, [&] {
    auto rec = std::make_shared<Rec>();
    rec->Read(r, version);
    if (!r.Failed()) out.push_back(rec);
  });
  failed = r.Failed();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  bool failed = false;
  auto recs = ReadAll(bytes, failed);
  // A record takes at least 22 bytes of the file, so a count never outruns the input.
  if (recs.size() > size / 22 + 1) __builtin_trap();

  vt::StoreWriter w;
  w.Integer(3);
  w.Long(static_cast<int32_t>(recs.size()));
  for (const auto& rec : recs) rec->Write(w);
  bool again = false;
  auto back = ReadAll(w.Data(), again);
  if (again || back.size() != recs.size()) __builtin_trap();
  for (size_t i = 0; i < recs.size(); ++i) {
    if (back[i]->key != recs[i]->key || back[i]->name != recs[i]->name || back[i]->number != recs[i]->number ||
        back[i]->files.count() != recs[i]->files.count())
      __builtin_trap();
  }
  return 0;
}
