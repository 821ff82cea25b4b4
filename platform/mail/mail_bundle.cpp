#include "platform/mail/mail_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "platform/mail/mail_internal.h"

namespace vt {

MailMessage MailBundle::MessageAt(int32_t i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= messages_.size()) return MailMessage();
  return messages_[static_cast<std::size_t>(i)];
}

std::string MailBundle::ToXml() const { return MailCodec::BundleToXml(messages_); }

int MailBundle::WriteXmlFile(const std::string& path, bool onlyIfAbsent) const {
  if (!modTools::AtomicWriteFile(path, ToXml(), onlyIfAbsent)) {
    lastError_ = (onlyIfAbsent && modTools::FileExists(path) ? "File exists: " : "Cannot write file: ") + path;
    return 0;
  }
  lastError_.clear();
  return 1;
}

std::optional<MailBundle> MailBundle::FromXml(std::string_view xml, std::string* error) {
  MailBundle b;
  std::string err;
  if (!MailCodec::XmlToMessages(xml, b.messages_, err)) {
    if (error) *error = err;
    return std::nullopt;
  }
  return b;
}

int MailBundle::LoadXmlFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    lastError_ = "File not found: " + path;
    return 0;
  }
  if (static_cast<uint64_t>(st.st_size) > MaxFileBytes) {
    lastError_ = "File too large: " + path;
    return 0;
  }
  std::string bytes;
  if (!modTools::ReadAllBytes(path, bytes)) {
    lastError_ = "Cannot read file: " + path;
    return 0;
  }
  std::vector<MailMessage> ms;
  std::string err;
  if (!MailCodec::XmlToMessagesInPlace(bytes, ms, err)) {
    lastError_ = path + ": " + err;
    return 0;
  }
  messages_ = std::move(ms);
  lastError_.clear();
  return 1;
}

MailBundleWriter::MailBundleWriter(std::string path) : path_(std::move(path)) {
  size_t slash = path_.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  static std::mt19937_64 rng{std::random_device{}()};
  char buf[32];
  std::snprintf(buf, sizeof buf, ".%016llx.part", static_cast<unsigned long long>(rng()));
  tmp_ = folder + "/" + buf;
  fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    failed_ = true;
    lastError_ = "Cannot write file: " + path_;
    return;
  }
  (void)Write(MailCodec::BundleHead());  // a failure is kept: Add and Commit then fail
}

MailBundleWriter::~MailBundleWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(tmp_.c_str());
  }
}

bool MailBundleWriter::Write(std::string_view bytes) {
  if (failed_) return false;
  if (!modTools::WriteAllBytes(fd_, bytes)) {
    failed_ = true;
    lastError_ = "Cannot write file: " + path_;
    return false;
  }
  return true;
}

bool MailBundleWriter::Add(const MailMessage& m) {
  if (failed_) return false;
  if (!Write(MailCodec::BundleEntryXml(m))) return false;
  ++count_;
  return true;
}

bool MailBundleWriter::Commit(bool onlyIfAbsent) {
  if (failed_ || fd_ < 0) return false;
  bool ok = Write(MailCodec::BundleTail()) && ::fsync(fd_) == 0;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok) {
    if (onlyIfAbsent) {
      // link() never replaces a file: the reader sees no file or a whole one.
      ok = ::link(tmp_.c_str(), path_.c_str()) == 0;
    } else {
      ok = ::rename(tmp_.c_str(), path_.c_str()) == 0;
    }
  }
  ::unlink(tmp_.c_str());
  if (!ok) {
    failed_ = true;
    lastError_ = (onlyIfAbsent && ::access(path_.c_str(), F_OK) == 0 ? "File exists: " : "Cannot write file: ") + path_;
    return false;
  }
  size_t slash = path_.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace vt
