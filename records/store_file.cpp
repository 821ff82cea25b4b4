/*
 * Encodes store fields into bytes and reads them back with bounds checks. The writer gathers
 * fields in a buffer, which spills to a file when the writer was made with a path, and Commit must
 * come last. The reader walks one view, over a mapping or over bytes it holds itself, with one
 * position and a failure flag that stays set until the next Open. A mapped file's descriptor
 * passes to a shared source, which can fetch texts again by offset after the reader is gone.
 */
#include "records/store_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/text.h"

namespace vt {

StoreWriter::StoreWriter(const std::string& path) : file_(std::make_unique<modTools::AtomicFileWriter>(path)) {
  // Put appends before it checks the size, so the extra 64 KiB lets a field run past kChunk
  // without the buffer growing.
  buf_.reserve(kChunk + 64 * 1024);
}

StoreWriter::~StoreWriter() = default;

void StoreWriter::Spill() {
  (void)file_->Write(buf_);  // a failure stays with the writer: Commit then fails
  buf_.clear();
}

void StoreWriter::Date(OleDate v) {
  uint64_t u;
  static_assert(sizeof u == sizeof v);
  std::memcpy(&u, &v, sizeof u);
  char b[8];
  // Shifting puts the low byte first whatever the machine's own byte order.
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
  Put(b, 8);
}

void StoreWriter::IStr(std::string_view s) {
  std::size_t n = s.size();
  // s[n] is the first byte left out: if a three-byte character starts at 32766, s[32767] is a
  // continuation byte and n drops to 32766.
  if (n > static_cast<std::size_t>(kIStrMax)) {
    n = kIStrMax;
    // Step back over continuation bytes so that no character is split.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  }
  Integer(static_cast<int16_t>(n));
  Put(s.data(), n);
}

bool StoreWriter::Commit(const std::string& path) {
  if (!file_) return modTools::AtomicWriteFile(path, buf_);
  // The tail below kChunk is still in the buffer and must reach the file before the commit.
  Spill();
  return file_->Commit();
}

StoreReader::~StoreReader() { Unmap(); }

void StoreReader::Unmap() {
  if (map_) ::munmap(map_, mapSize_);
  map_ = nullptr;
  mapSize_ = released_ = 0;
  // Drops only the reader's share: the descriptor stays open while another holder of Source()
  // remains.
  source_.reset();
}

StoreSource::~StoreSource() { ::close(fd_); }

bool StoreSource::Text(uint64_t offset, uint32_t n, std::string& out) const {
  out.clear();
  if (n == 0) return true;
  std::lock_guard<std::mutex> hold(lock_);
  constexpr std::size_t kBuffer = 1u << 20;
  // The whole range must be buffered: a text that starts before bufferAt_ or runs past the
  // buffered end refills the buffer from its own offset.
  if (offset < bufferAt_ || offset + n > bufferAt_ + buffer_.size()) {
    // Texts larger than the buffer are read whole.
    buffer_.resize(std::max<std::size_t>(kBuffer, n));
    std::size_t got = 0;
    while (got < buffer_.size()) {
      ssize_t r = ::pread(fd_, buffer_.data() + got, buffer_.size() - got, static_cast<off_t>(offset + got));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      got += static_cast<std::size_t>(r);
    }
    buffer_.resize(got);
    bufferAt_ = offset;
    // A short read near the end of the file is fine if the text itself came in whole; otherwise
    // the buffer is emptied so that no later text is served from it.
    if (got < n) {
      buffer_.clear();
      return false;
    }
  }
  // Into the caller's string as it is, so that one kept for the next text is not allocated
  // again.
  const std::string_view bytes = std::string_view(buffer_).substr(offset - bufferAt_, n);
  if (IsValidUtf8(bytes))
    out.assign(bytes);
  else
    out = DecodeStoredText(bytes);
  return true;
}

bool StoreReader::Open(const std::string& path) {
  pos_ = 0;
  failed_ = false;
  Unmap();
  data_.clear();
  view_ = {};
  // Never through a link, never waiting on a pipe or a device: only a regular file is read.
  const int fd = modTools::OpenOwnFileToRead(path);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    failed_ = true;
    return false;
  }
  if (st.st_size > 0) {
    void* m = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (m != MAP_FAILED) {
      map_ = m;
      mapSize_ = static_cast<std::size_t>(st.st_size);
      view_ = std::string_view(static_cast<const char*>(m), mapSize_);
      // The source now owns fd, so this path does not close it.
      source_ = std::make_shared<StoreSource>(fd);
      return true;
    }
  }
  // An empty file, or one that cannot be mapped: its bytes are read through the descriptor.
  modTools::ReadUpTo(fd, static_cast<std::size_t>(st.st_size), data_);
  ::close(fd);
  view_ = data_;
  return true;
}

// The mapped pages behind the reading position go back to the system a few megabytes at a
// time (they are never read again).
void StoreReader::Release() {
  constexpr std::size_t kStep = 8u << 20;
  // Waits for 16 MiB beyond the last release, then keeps the newest 8: at position 16 MiB the
  // first 8 go, at 24 the next 8.
  if (!map_ || pos_ < released_ + 2 * kStep) return;
  // madvise needs a page-aligned start, and this end is the next call's start.
  const std::size_t upTo = (pos_ - kStep) & ~static_cast<std::size_t>(::getpagesize() - 1);
  if (upTo <= released_) return;
  ::madvise(static_cast<char*>(map_) + released_, upTo - released_, MADV_DONTNEED);
  released_ = upTo;
}

bool StoreReader::Need(std::size_t n) {
  if (failed_) return false;
  // pos_ never passes the view's size, so the subtraction cannot wrap, whereas pos_ + n could.
  if (view_.size() - pos_ < n) {
    failed_ = true;
    return false;
  }
  return true;
}

int16_t StoreReader::Integer() {
  if (!Need(2)) return 0;
  const auto u = LoadLE16(view_.data() + pos_);
  pos_ += 2;
  return static_cast<int16_t>(u);
}

int32_t StoreReader::Long() {
  if (!Need(4)) return 0;
  const auto u = LoadLE32(view_.data() + pos_);
  pos_ += 4;
  return static_cast<int32_t>(u);
}

OleDate StoreReader::Date() {
  if (!Need(8)) return 0;
  const double d = LoadLEDouble(view_.data() + pos_);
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
  std::string s = DecodeStoredText(view_.substr(pos_, static_cast<std::size_t>(n)));
  pos_ += static_cast<std::size_t>(n);
  Release();
  return s;
}

std::string StoreReader::LStr() { return Text(Long()); }

void StoreReader::LStrInto(std::string& out) {
  const int32_t n = Long();
  if (failed_) return;
  if (n < 0) {
    failed_ = true;
    return;
  }
  if (!Need(static_cast<std::size_t>(n))) return;
  const std::string_view bytes = view_.substr(pos_, static_cast<std::size_t>(n));
  if (IsValidUtf8(bytes))
    out.append(bytes);
  else
    out += DecodeStoredText(bytes);
  pos_ += static_cast<std::size_t>(n);
  Release();
}

std::string_view StoreReader::LStrBytes(uint64_t& offset) {
  offset = 0;
  const int32_t n = Long();
  if (failed_) return {};
  if (n < 0) {
    failed_ = true;
    return {};
  }
  if (!Need(static_cast<std::size_t>(n))) return {};
  // Taken after the length field: a field at 100 holding 5 bytes gives offset 104 and leaves the
  // reader at 109.
  offset = pos_;
  std::string_view bytes = view_.substr(pos_, static_cast<std::size_t>(n));
  pos_ += static_cast<std::size_t>(n);
  return bytes;
}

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
  auto head = ReadBlockHead(r);
  if (!head) return;
  for (int32_t i = 0; i < head->count && !r.Failed(); ++i) {
    auto f = std::make_shared<clsFile>();
    f->filePath = r.IStr();
    // Blocks below version 1 are read as paths alone, without this field.
    if (head->version >= 1) f->filename = r.IStr();
    // A half-read entry is dropped; those added before it stay.
    if (r.Failed()) return;
    Add(f);
  }
}

}  // namespace vt
