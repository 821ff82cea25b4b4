// The mail manager: loads message and bundle files, and (in the transport files of this
// folder) talks POP3 and SMTP. LastErrorReport holds the text of the last failure.
#pragma once

#include <optional>
#include <string>

#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"

namespace vt {

class MailMan2 {
 public:
  MailMan2();
  ~MailMan2();
  MailMan2(const MailMan2&) = delete;
  MailMan2& operator=(const MailMan2&) = delete;

  // A bundle file or a message file (as a bundle of one); nothing when the file is missing,
  // unreadable or not a bundle.
  std::optional<MailBundle> LoadBundleFile(const std::string& path);
  // A MIME (.eml) file; nothing when missing or unreadable.
  std::optional<MailMessage> LoadEmlFile(const std::string& path);

  const std::string& LastErrorReport() const { return lastError_; }
  void SetLastErrorReport(std::string text) { lastError_ = std::move(text); }

 private:
  std::string lastError_;
};

}  // namespace vt
