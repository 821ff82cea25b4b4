#include "records/store_file.h"

#include <cstring>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/text.h"

namespace vt {

void StoreWriter::Integer(int16_t v) {
  auto u = static_cast<uint16_t>(v);
  buf_.push_back(static_cast<char>(u & 0xFF));
  buf_.push_back(static_cast<char>(u >> 8));
}

void StoreWriter::Long(int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void StoreWriter::Date(OleDate v) {
  uint64_t u;
  static_assert(sizeof u == sizeof v);
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 8; ++i) buf_.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

void StoreWriter::LStr(std::string_view s) {
  Long(static_cast<int32_t>(s.size()));
  buf_.append(s);
}

void StoreWriter::IStr(std::string_view s) {
  std::string cut = CutToBytes(s, kIStrMax);
  Integer(static_cast<int16_t>(cut.size()));
  buf_.append(cut);
}

bool StoreWriter::Commit(const std::string& path) const { return modTools::AtomicWriteFile(path, buf_); }

bool StoreReader::Open(const std::string& path) {
  pos_ = 0;
  failed_ = false;
  if (!modTools::ReadAllBytes(path, data_)) {
    failed_ = true;
    return false;
  }
  return true;
}

bool StoreReader::Need(std::size_t n) {
  if (failed_) return false;
  if (data_.size() - pos_ < n) {
    failed_ = true;
    return false;
  }
  return true;
}

int16_t StoreReader::Integer() {
  if (!Need(2)) return 0;
  const auto u = LoadLE16(data_.data() + pos_);
  pos_ += 2;
  return static_cast<int16_t>(u);
}

int32_t StoreReader::Long() {
  if (!Need(4)) return 0;
  const auto u = LoadLE32(data_.data() + pos_);
  pos_ += 4;
  return static_cast<int32_t>(u);
}

OleDate StoreReader::Date() {
  if (!Need(8)) return 0;
  const double d = LoadLEDouble(data_.data() + pos_);
  pos_ += 8;
  return d;
}

std::string StoreReader::Text(int64_t n) {
  if (failed_) return "";
  if (n < 0) {
    failed_ = true;
    return "";
  }
  if (!Need(static_cast<std::size_t>(n))) return "";
  std::string s = DecodeStoredText(std::string_view(data_).substr(pos_, static_cast<std::size_t>(n)));
  pos_ += static_cast<std::size_t>(n);
  return s;
}

std::string StoreReader::LStr() { return Text(Long()); }

std::string StoreReader::IStr() { return Text(Integer()); }

void StoreReader::Skip(std::size_t n) {
  if (Need(n)) pos_ += n;
}

void clsFiles::WriteProperties(StoreWriter& w) const {
  w.Integer(1);
  w.Long(count());
  for (const auto& f : All()) f->WriteProperties(w);
}

void clsFiles::ReadProperties(StoreReader& r) {
  int16_t version = r.Integer();
  int32_t n = r.Long();
  if (r.Failed() || n <= 0) return;
  for (int32_t i = 0; i < n && !r.Failed(); ++i) {
    auto f = std::make_shared<clsFile>();
    f->filePath = r.IStr();
    if (version >= 1) f->filename = r.IStr();
    if (r.Failed()) return;
    Add(f);
  }
}

}  // namespace vt
