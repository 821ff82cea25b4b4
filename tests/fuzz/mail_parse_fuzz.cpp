// Feeds arbitrary bytes to the MIME parser. Whatever parses must survive every getter, write
// to the XML form and read back equal, build MIME again, and unzip within a small budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/mail/mail_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto m = vt::MailMessage::FromMime(in);
  if (!m) return 0;
  std::string sink = m->SubjectText() + m->FromLine() + m->FromEmailAddress() + m->FromDisplayName() +
                     m->ReplyToAddress() + m->HeaderValue("message-id");
  for (int i = 0; i < m->ToCount(); ++i) sink += m->ToAddressAt(i) + m->ToNameAt(i);
  for (int i = 0; i < m->CcCount(); ++i) sink += m->CcAddressAt(i);
  for (int i = 0; i < m->HeaderCount(); ++i) sink += m->HeaderValue(m->HeaderNameAt(i));
  for (int i = 0; i < m->AttachmentCount(); ++i) sink += m->AttachmentNameAt(i);
  for (int i = 0; i < m->RelatedCount(); ++i) sink += m->RelatedFileNameAt(i) + m->RelatedContentIdAt(i);
  (void)m->MessageDate();
  auto back = vt::MailMessage::FromXml(m->ToXml());
  if (!back || !(*back == *m)) std::abort();
  if (!vt::MailMessage::FromMime(m->ToMime())) std::abort();
  vt::ZipBudget budget;
  budget.maxTotalBytes = 1u << 20;
  budget.maxEntries = 50;
  budget.maxDepth = 3;
  vt::MailMessage copy = m->CopyMessage();
  for (int pass = 0; pass < 4; ++pass) copy.ExtractZippedAttachments(budget);
  return sink.size() == 1 ? 1 : 0;
}
