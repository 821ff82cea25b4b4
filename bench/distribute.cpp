// Distributes 10,000 received messages (plain, HTML, with an attachment, spam) from
// bundles of 100 through the intake tick, and prints messages per second and the share of
// time spent in each stage.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/globals.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "pipeline/distribute.h"
#include "pipeline/intake.h"
#include "pipeline/screening.h"
#include "platform/mail/mail_bundle.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"

using namespace vt;

static MailMessage Make(int i) {
  std::string from, subject = "message " + std::to_string(i), body = "Hello,\r\nthis is message " + std::to_string(i);
  std::string type = "text/plain; charset=us-ascii";
  switch (i % 4) {
    case 0: from = "Bob <bob@b.test>"; break;
    case 1:
      from = "Web <news@shop.test>";
      type = "text/html; charset=us-ascii";
      body = "<html><body><p>Sale <b>today</b> " + std::to_string(i) + "</p></body></html>";
      break;
    case 2: from = "Bob <bob@b.test>"; break;
    default:
      from = "Spam <s" + std::to_string(i) + "@x.test>";
      body = "Win at the c a s i n o now";
      break;
  }
  std::string mime = "From: " + from + "\r\nTo: me@a.test\r\nSubject: " + subject + "\r\nMessage-ID: <" +
                     std::to_string(i) + "@bench>\r\nContent-Type: " + type + "\r\n\r\n" + body + "\r\n";
  MailMessage m = *MailMessage::FromMime(mime);
  // Added after parsing, so the MIME text above stays a single part; the 20,000 bytes make this
  // kind by far the largest.
  if (i % 4 == 2) m.AddAttachment("report.pdf", std::string(20000, 'p'), "application/pdf");
  return m;
}

int main() {
  namespace fs = std::filesystem;
  // The process id in the name keeps runs at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("vt-bench-distribute-" + std::to_string(::getpid()));
  fs::create_directories(dir / "Attachments");
  fs::create_directories(dir / "Temp");
  ResetGlobals();
  ResetPrefsGlobals();
  // The slash at the end matters: file names are appended straight to this path below.
  gDataPath = dir.string() + "/";
  gReady = 1;
  gSecurityLevel = 3;
  gSpamKeywords = "casino, viagra, lottery";
  SpamKeywordsLoad();
  auto a = std::make_shared<clsAccount>();
  // The same key ties the folder, the contact and the bundle's file name incomingA1.xml to this
  // account.
  a->AccountKey = "A1";
  a->AccountName = "A1";
  a->AccountEmail = "me@a.test";
  a->AccountSpamFilter = 1;
  gAccounts.Add(a);
  auto j = std::make_shared<clsFolder>();
  j->folderKey = "J1";
  j->FolderAccount = "A1";
  j->folderName = "Trash";
  j->FolderJunk = 1;
  gFolders.Add(j);
  auto c = std::make_shared<clsContact>();
  c->SetContactKey("C1");
  c->ContactAccountKey = "A1";
  c->SetContactEmail("bob@b.test");
  c->ContactFolder = "A1";
  gContacts.Add(c);

  const int total = 10000, perBundle = 100;
  std::vector<MailBundle> bundles(total / perBundle);
  // Integer division fills the bundles in order: message 250 goes to bundle 2. The total must stay
  // a multiple of perBundle, or the last messages would index past the vector's end.
  for (int i = 0; i < total; ++i) bundles[static_cast<std::size_t>(i / perBundle)].AddMessage(Make(i));
  std::vector<std::string> xml;
  for (auto& b : bundles) xml.push_back(b.ToXml());

  gDistributeProfile = DistributeProfile{};
  gDistributeProfile.enabled = true;
  double wall = 0;
  for (auto& text : xml) {
    // Writing the bundle happens before the clock starts, so wall holds only the ticks.
    FILE* f = std::fopen((gDataPath + "incomingA1.xml").c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    auto t0 = std::chrono::steady_clock::now();
    tmrDistributeMail_Timer(vt::frmMain());
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  const auto& p = gDistributeProfile;
  std::printf("messages: %d (kept %d, quarantined %d) in %.2f s: %.0f messages/s\n", total, gMails.count(),
              gSpamLogs.count(), wall, total / wall);
  const std::pair<const char*, double> stages[] = {{"bundle load", p.load},     {"recognition", p.recognise},
                                                   {"store file", p.store},     {"filing", p.filing},
                                                   {"screening", p.screening},  {"keeping", p.keep},
                                                   {"quarantine", p.quarantine}};
  double sum = 0;
  for (auto& s : stages) sum += s.second;
  for (auto& s : stages) std::printf("  %-12s %6.1f %%  (%.3f s)\n", s.first, 100 * s.second / wall, s.second);
  // What the stages leave of the wall time: with 2.0 s in all and 1.5 s in stages, this prints
  // 25.0 %.
  std::printf("  %-12s %6.1f %%\n", "other", 100 * (wall - sum) / wall);
  fs::remove_all(dir);
  return 0;
}
