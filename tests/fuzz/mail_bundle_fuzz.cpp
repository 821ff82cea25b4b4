// Feeds arbitrary bytes to the bundle and message XML reader. Whatever is read must survive
// every getter, write back and read again to the same messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/mail/mail_bundle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto b = vt::MailBundle::FromXml(in);
  if (!b) return 0;
  std::string sink;
  for (int i = 0; i < b->ItemCount(); ++i) {
    vt::MailMessage m = b->MessageAt(i);
    sink += m.SubjectText() + m.FromEmailAddress() + m.BodyText() + m.HtmlBodyText();
    for (int k = 0; k < m.ToCount(); ++k) sink += m.ToAddressAt(k);
    for (int k = 0; k < m.AttachmentCount(); ++k) sink += m.AttachmentNameAt(k);
    for (int k = 0; k < m.AttachedMessageCount(); ++k) sink += m.AttachedMessageAt(k).SubjectText();
    (void)m.MessageDate();
    if (!vt::MailMessage::FromMime(m.ToMime())) std::abort();
  }
  auto again = vt::MailBundle::FromXml(b->ToXml());
  if (!again || again->Messages() != b->Messages()) std::abort();
  return sink.size() == 1 ? 1 : 0;
}
