// A large message is held as few times over as it can be while it is read from its MIME
// text and written into a bundle. The resident peak of this process is measured around each
// step (Linux resets it when 5 is written to /proc/self/clear_refs); the sanitizers' own
// allocator keeps freed blocks resident, so their build does not measure.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_system.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "tests/support/temp_dir.h"

namespace vt {
namespace {

long StatusKb(std::string_view field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
  return -1;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMeasured = false;
#else
constexpr bool kMeasured = true;
#endif
#else
constexpr bool kMeasured = true;
#endif

// How far the resident size of this process rose during the step above its size when the
// step began, in octets; -1 where it cannot be measured. Free memory goes back to the system
// first, so that what the step allocates is counted even where it reuses freed blocks.
long long PeakGrowth(const std::function<void()>& step) {
  if (!kMeasured) return -1;
  malloc_trim(0);
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5" << std::flush;
    if (!reset) return -1;
  }
  const long before = StatusKb("VmRSS:");
  step();
  return (StatusKb("VmHWM:") - before) * 1024LL;
}

constexpr std::size_t kLarge = 16u << 20;

// About kLarge octets of text lines.
std::string Lines() {
  std::string line(78, 'x');
  line[76] = '\r';
  line[77] = '\n';
  std::string text;
  text.reserve(kLarge + line.size());
  while (text.size() < kLarge) text += line;
  return text;
}

// Reading a message holds its text body once beside the message's own text: the decoded
// body is handed on, never copied, also where the page is searched for its charset.
TEST(MailMemory, ALargeBodyIsReadWithoutACopy) {
  const struct {
    const char* contentType;
    std::string head;  // the body's start
  } table[] = {
      {"text/plain", ""},
      {"text/html", "<html><head><title>t</title></head><body>\r\n"},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.contentType);
    const std::string mime = std::string(
                                 "From: a@example.org\r\nSubject: large\r\nMIME-Version: 1.0\r\nContent-Type: ") +
                             c.contentType + "\r\n\r\n" + c.head + Lines();
    std::optional<MailMessage> m;
    const long long growth = PeakGrowth([&] { m = MailMessage::FromMime(mime); });
    if (growth < 0) GTEST_SKIP() << "the resident peak cannot be measured here";
    ASSERT_TRUE(m.has_value());
    const std::string& text = std::string_view(c.contentType) == "text/html" ? m->HtmlBodyText() : m->BodyText();
    EXPECT_GE(text.size(), kLarge);
    EXPECT_LE(growth, static_cast<long long>(kLarge + kLarge / 2))
        << growth / 1024 << " kB for a body of " << kLarge / 1024 << " kB";
  }
}

// A message goes into a bundle through the writer's file a piece at a time, never built
// whole as its text first; the file is the text the whole bundle makes.
TEST(MailMemory, ABundleEntryIsWrittenWithoutACopyOfItsMessage) {
  test::TempDir dir;
  MailMessage m;
  m.SetSubjectText("large");
  m.SetBodyText(Lines());
  m.AddAttachment("large.bin", std::string(kLarge / 2, '\x01'));
  const std::string path = dir.path() + "/incoming.xml";
  MailBundleWriter writer(path);
  bool added = false;
  const long long growth = PeakGrowth([&] { added = writer.Add(m); });
  if (growth < 0) GTEST_SKIP() << "the resident peak cannot be measured here";
  ASSERT_TRUE(added);
  EXPECT_LE(growth, static_cast<long long>(kLarge / 4)) << growth / 1024 << " kB";
  ASSERT_TRUE(writer.Commit(false));
  MailBundle whole;
  whole.AddMessage(m);
  std::string written;
  ASSERT_TRUE(modTools::ReadAllBytes(path, written));
  EXPECT_TRUE(written == whole.ToXml());
}

}  // namespace
}  // namespace vt
