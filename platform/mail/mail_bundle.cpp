#include "platform/mail/mail_bundle.h"

#include <sys/stat.h>

#include "core/base/files.h"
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
  struct stat st{};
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

}  // namespace vt
