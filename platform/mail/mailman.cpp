/*
 * Loads bundle and MIME files into local objects, handed out only when the load succeeds.
 */
#include "platform/mail/mailman.h"

namespace vt {

MailMan2::MailMan2() = default;
MailMan2::~MailMan2() = default;

std::optional<MailBundle> MailMan2::LoadBundleFile(const std::string& path) {
  MailBundle b;
  if (!b.LoadXmlFile(path)) {
    // Taken over here because b is destroyed on return.
    lastError_ = b.LastErrorReport();
    return std::nullopt;
  }
  return b;
}

std::optional<MailMessage> MailMan2::LoadEmlFile(const std::string& path) {
  MailMessage m;
  if (!m.LoadEmlFile(path)) {
    lastError_ = m.LastErrorReport();
    return std::nullopt;
  }
  // Success leaves lastError_ as it was, so an earlier failure's text stays.
  return m;
}

}  // namespace vt
