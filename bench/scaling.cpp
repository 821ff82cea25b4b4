// Doubles the input of the paths that read a whole text or a whole collection and checks that
// each doubling costs at most 2.5 times as much (a cost that grows faster than its input shows
// as a ratio near 4 or more). The paths, run in this process on a data folder of its own:
//   letter save      a letter's message file written from a page of n KB of HTML with one
//                    <IMG> per 700 bytes, showing a picture of the attachment store per 10 KB
//                    (each many times)
//   reply, forward   the response to a stored newsletter of n KB (its message file read, its
//                    page quoted) and the response's message file written from the page as
//                    the letter window writes it back
//   mail intake      a newsletter of n KB (pictures as above, as parts of the message) parsed
//                    from its MIME text, its pictures saved (the files are kept until the end,
//                    as a folder where files are made and deleted at once costs its file
//                    system more at every file), its page made safe to show
//   picture parts    a mail whose page shows n pictures, each a part of its own, parsed from
//                    its MIME text and its pictures saved, one file each (up to 8,000: the
//                    parser keeps at most 10,000 parts)
//   HTML to text     the newsletter's page as plain text
//   text to HTML     n KB of plain text with links as a page
//   contacts, blank  n contacts without an address added, each looked up by an unknown and
//                    by a blank address, then removed one by one (as Delete Mailbox does)
//   contacts         the same with an address each, each also looked up by its own
//   contacts' store  n contacts written to their store and read back
// Each figure is the calling thread's CPU time, the least of a few runs, with the heap tuned as
// the client tunes it; a doubling is judged on the least of further runs in which the two sizes
// take turns (a load that comes and goes then weighs on both alike). A doubling is judged
// wherever the smaller input cost at least 1 ms, which every path's smallest input does (a
// fixed cost only makes a ratio smaller). Each path's inputs are made before its timing and
// laid out as the path reads them (in order, in the fewest blocks of memory), so that what is
// timed is the path, not the cache misses of inputs scattered over the heap. A path
// whose step took more than a minute is not doubled further (and fails when that step was
// more than 2.5 times its previous one).
//
//   bench_scaling [--quick] [path...]   (--quick: sizes up to 1 MB and 50,000 contacts)
//
// Status 1 when a doubling cost more than 2.5 times.
#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "bench/bench_mailbox.h"
#include "bench/measure.h"
#include "core/attachments.h"
#include "core/html_text.h"
#include "core/mailboxes.h"
#include "core/responses.h"
#include "core/startup.h"
#include "platform/mail/mail_message.h"
#include "records/globals.h"
#include "records/store_file.h"
#include "ui/frame/frm_main.h"

namespace {

namespace fs = std::filesystem;

constexpr double kMostRatio = 2.5;
constexpr double kJudgedFromMs = 1;
constexpr double kLongestStepMs = 60000;

std::string gAccount;
std::vector<std::string> gPictures;  // own picture files in the attachment store

// How many distinct pictures a page of that size shows.
std::size_t Distinct(std::size_t bytes) { return std::clamp<std::size_t>(bytes / 10000, 4, 420); }

// A newsletter's page of about `bytes`: paragraphs with links, each picture shown many times
// (by `src(k)` for picture k of Distinct(bytes)).
std::string Page(std::size_t bytes, const std::function<std::string(std::size_t)>& src) {
  std::string html = "<HTML><HEAD><TITLE>News</TITLE></HEAD><BODY bgcolor=#ffffff>\r\n";
  html.reserve(bytes + 1024);
  for (int i = 0; html.size() < bytes; ++i) {
    html += "<table width=\"600\"><tr><td><IMG src=\"" + src(static_cast<std::size_t>(i) % Distinct(bytes)) +
            "\" width=\"120\" height=\"80\" alt=\"\"></td>";
    html += "<td><p>Item " + std::to_string(i) +
            ": the week's news in a few words, <a href=\"https://news.example.test/item/" + std::to_string(i) +
            "\">read more</a> or write to desk@example.test. Prices &amp; offers inside.</p>";
    html +=
        "<p>More of the same text, so that a picture comes every seven hundred bytes or so; and a "
        "second line about the weather and the shops.</p></td></tr></table>\r\n";
  }
  html += "</BODY></HTML>\r\n";
  return html;
}

std::string PlainText(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  while (text.size() < bytes)
    text += "Hello Ann, see https://x.example.test/a?b=1 or mail ann@x.example.test about it.\r\n";
  return text;
}

// The newsletter as it comes: the page with its pictures as related parts.
vt::MailMessage Received(std::size_t bytes) {
  vt::MailMessage m;
  m.SetFromEmailAddress("news@example.test");
  m.AddToRecipient("", "me@example.test");
  m.SetSubjectText("The week's news");
  std::vector<std::string> ids;
  for (std::size_t k = 0; k < Distinct(bytes); ++k) ids.push_back(m.EmbedRelatedFile(gPictures[k]));
  const std::string page = Page(bytes, [&](std::size_t k) { return "cid:" + ids[k]; });
  m.SetBodyText(modText::HTMLToText(page));
  m.ComposeHtmlBody(page);
  return m;
}

// The newsletter as the intake files it: its page shows the pictures saved into the
// attachment store.
vt::MailMessage Filed(std::size_t bytes) {
  vt::MailMessage m;
  m.SetFromEmailAddress("news@example.test");
  m.AddToRecipient("", "me@example.test");
  m.SetSubjectText("The week's news");
  const std::string page = Page(bytes, [&](std::size_t k) { return gPictures[k]; });
  m.SetBodyText(modText::HTMLToText(page));
  m.ComposeHtmlBody(page);
  return m;
}

// A mail whose page shows n small pictures, each a related part of its own.
std::string ManyPictures(long n) {
  std::string page, parts;
  for (long i = 0; i < n; ++i) {
    const std::string id = "p" + std::to_string(i) + "@pics.test";
    page += "<img src=\"cid:" + id + "\">";
    parts += "--B\r\nContent-Type: image/gif; name=\"p" + std::to_string(i) + ".gif\"\r\nContent-ID: <" + id +
             ">\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lGODlhAQABAAAAACw=\r\n";
  }
  return "From: news@example.test\r\nTo: me@example.test\r\nSubject: Pictures\r\nMIME-Version: 1.0\r\n"
         "Content-Type: multipart/related; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/html; "
         "charset=utf-8\r\n\r\n" +
         page + "\r\n" + parts + "--B--\r\n";
}

struct Path {
  const char* name;
  const char* unit;
  std::vector<long> sizes;
  // Makes the input of that size (untimed); returns the timed step.
  std::function<std::function<void()>(long)> prepare;
};

// The least thread CPU time of a few runs of the step (one run when it is long).
double Cost(const std::function<void()>& step, int runs = 5) {
  double best = 0;
  for (int run = 0; run < runs; ++run) {
    const double t0 = bench::ThreadMs();
    step();
    const double ms = bench::ThreadMs() - t0;
    if (run == 0 || ms < best) best = ms;
    if (ms > 2000) break;
  }
  return best;
}

std::vector<long> Doubling(long from, long to) {
  std::vector<long> v;
  for (long s = from; s <= to; s *= 2) v.push_back(s);
  return v;
}

std::shared_ptr<vt::clsMail> StoredMail(std::size_t bytes) {
  const vt::MailMessage m = Filed(bytes);
  auto mail = std::make_shared<vt::clsMail>();
  mail->MailFile = "Mail" + modApplication::NewKey() + ".xml";
  mail->MailAccount = gAccount;
  mail->MailFolder = gAccount;
  mail->MailSubject = "The week's news";
  mail->MailFromEmail = "news@example.test";
  mail->MailDateReceived = mail->MailDateSent = 45000;
  if (m.WriteXmlFile(gDataPath + mail->MailFile) != 1) std::fprintf(stderr, "the mail's file was not written\n");
  for (std::size_t k = 0; k < Distinct(bytes); ++k) {
    auto f = std::make_shared<vt::clsFile>();
    f->filePath = gPictures[k];
    f->filename = fs::path(gPictures[k]).filename().string();
    mail->MailPictures.Add(f);
  }
  gMails.Add(mail);
  return mail;
}

// The response built from the stored mail and its message file written, as Send writes it.
void Respond(vt::Response kind, const std::string& mailFile) {
  vt::RowResponse r = vt::BuildRowResponse(kind, "Mail", mailFile, "");
  if (r.outcome != vt::RowResponse::Built || !r.letter) {
    std::fprintf(stderr, "no response built\n");
    return;
  }
  r.letter->LetterTo = "bob@example.test";
  // The letter window's editor writes the page back whole (the quoted page ends without the
  // original's closing body tag).
  if (vt::FindNoCase(r.letter->LetterBodyHTML, "</BODY") == std::string::npos)
    r.letter->LetterBodyHTML += "</BODY></HTML>";
  if (!r.letter->SaveFileXML()) std::fprintf(stderr, "the response's file was not written\n");
  fs::remove(gDataPath + r.letter->LetterFile);
}

// The addresses are short enough to be held within their strings (no block of their own),
// so that a vector of them is one block read in order.
std::string OwnAddress(long i) { return "p" + std::to_string(i) + "@x.test"; }
std::string StrangerAddress(long i) { return "s" + std::to_string(i) + "@x.test"; }

std::vector<std::shared_ptr<vt::clsContact>> MakeContacts(long n, bool blank) {
  std::vector<std::shared_ptr<vt::clsContact>> out;
  for (long i = 0; i < n; ++i) {
    auto c = std::make_shared<vt::clsContact>();
    c->SetContactKey("C" + std::to_string(i));
    c->ContactAccountKey = gAccount;
    c->SetContactName("Contact " + std::to_string(i));
    if (!blank) c->SetContactEmail(OwnAddress(i));
    out.push_back(std::move(c));
  }
  return out;
}

// The contacts (made beforehand) filed, each looked up by an unknown address, by a blank one
// and (with addresses) by its own, then removed one by one.
std::function<void()> ContactsStep(long n, bool blank) {
  struct Input {
    std::vector<std::shared_ptr<vt::clsContact>> contacts;
    std::vector<std::string> keys, strangers, own;
  };
  auto in = std::make_shared<Input>();
  in->contacts = MakeContacts(n, blank);
  for (auto* v : {&in->keys, &in->strangers, &in->own}) v->reserve(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) {
    in->keys.push_back("C" + std::to_string(i));
    in->strangers.push_back(StrangerAddress(i));
    in->own.push_back(OwnAddress(i));
  }
  return [in, n, blank] {
    gContacts.Clear();
    for (const auto& c : in->contacts) gContacts.Add(c);
    long found = 0;
    for (long i = 0; i < n; ++i) {
      const auto at = static_cast<std::size_t>(i);
      found += gContacts.FindEmailIndexForAccount(in->strangers[at], gAccount) != -1;
      found += gContacts.FindEmailIndex("  ") != -1;
      if (!blank) found += gContacts.FindEmailIndexForAccount(in->own[at], gAccount) != -1;
    }
    if (found != (blank ? 0 : n)) std::fprintf(stderr, "contacts: %ld found\n", found);
    for (const std::string& key : in->keys) gContacts.Remove(key);
  };
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      quick = true;
    else
      only.emplace_back(argv[i]);
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  vt::ui::TuneHeapForLargeLists();  // as the client does
  const std::string dir = bench::ScratchDataFolder("vt-bench-scaling");
  if (dir.empty()) return 1;
  gAccount = gAccounts.Item(1)->AccountKey;
  for (std::size_t k = 0; k < Distinct(std::size_t{1} << 30); ++k) {
    const std::string path = gDataPath + "Attachments/Picture" + std::to_string(k) + ".png";
    std::ofstream(path, std::ios::binary) << std::string(2000 + 50 * (k % 40), static_cast<char>('a' + k % 26));
    gPictures.push_back(path);
  }

  const long topKb = quick ? 1024 : 4096;
  const long topContacts = quick ? 50000 : 200000;
  const std::vector<long> kb = Doubling(125, topKb);
  const std::vector<long> contacts = Doubling(12500, topContacts);
  std::vector<Path> paths = {
      {"letter save", "KB", kb,
       [](long n) {
         auto letter = std::make_shared<vt::clsLetter>();
         letter->LetterFile = "Letter" + modApplication::NewKey() + ".xml";
         letter->LetterAccount = gAccount;
         letter->LetterTo = "bob@example.test";
         letter->LetterBodyHTML = Page(static_cast<std::size_t>(n) * 1000, [](std::size_t k) { return gPictures[k]; });
         return std::function<void()>([letter] {
           if (!letter->SaveFileXML()) std::fprintf(stderr, "the letter's file was not written\n");
         });
       }},
      {"reply", "KB", kb,
       [](long n) {
         auto mail = StoredMail(static_cast<std::size_t>(n) * 1000);
         return std::function<void()>([file = mail->MailFile] { Respond(vt::Response::Reply, file); });
       }},
      {"forward", "KB", kb,
       [](long n) {
         auto mail = StoredMail(static_cast<std::size_t>(n) * 1000);
         return std::function<void()>([file = mail->MailFile] { Respond(vt::Response::Forward, file); });
       }},
      {"mail intake", "KB", kb,
       [](long n) {
         auto mime = std::make_shared<std::string>(Received(static_cast<std::size_t>(n) * 1000).ToMime());
         return std::function<void()>([mime] {
           auto m = vt::MailMessage::FromMime(*mime);
           if (!m) return;
           vt::clsFiles pictures;
           m->ReplaceHtmlBody(modMail::SaveInlinePictures(pictures, *m));
           auto shown = [](std::string_view src) { return src.rfind("cid:", 0) == 0; };
           const std::string safe = modApplication::MakeSafeHTML(m->HtmlBodyText(), 1, shown);
           if (safe.empty()) std::fprintf(stderr, "no page\n");
         });
       }},
      {"picture parts", "parts", Doubling(500, quick ? 4000 : 8000),
       [](long n) {
         auto mime = std::make_shared<std::string>(ManyPictures(n));
         return std::function<void()>([mime, n] {
           auto m = vt::MailMessage::FromMime(*mime);
           if (!m) return;
           vt::clsFiles pictures;
           m->ReplaceHtmlBody(modMail::SaveInlinePictures(pictures, *m));
           if (pictures.count() != n) std::fprintf(stderr, "pictures saved: %d of %ld\n", pictures.count(), n);
         });
       }},
      {"HTML to text", "KB", kb,
       [](long n) {
         auto page = std::make_shared<std::string>(
             Page(static_cast<std::size_t>(n) * 1000, [](std::size_t k) { return "cid:p" + std::to_string(k); }));
         return std::function<void()>([page] {
           if (modText::HTMLToText(*page).empty()) std::fprintf(stderr, "no text\n");
         });
       }},
      {"text to HTML", "KB", kb,
       [](long n) {
         auto text = std::make_shared<std::string>(PlainText(static_cast<std::size_t>(n) * 1000));
         return std::function<void()>([text] {
           if (modText::TextToHTML(*text).empty()) std::fprintf(stderr, "no page\n");
         });
       }},
      {"contacts, blank", "contacts", contacts, [](long n) { return ContactsStep(n, true); }},
      {"contacts", "contacts", contacts, [](long n) { return ContactsStep(n, false); }},
      {"contacts' store", "contacts", contacts,
       [](long n) {
         auto contacts = std::make_shared<std::vector<std::shared_ptr<vt::clsContact>>>(MakeContacts(n, false));
         return std::function<void()>([n, contacts] {
           gContacts.Clear();
           for (const auto& c : *contacts) gContacts.Add(c);
           if (!gContacts.WriteProperties()) std::fprintf(stderr, "the contacts' store was not written\n");
           gContacts.Clear();
           gContacts.ReadProperties();
           if (gContacts.count() != n) std::fprintf(stderr, "contacts read back: %d\n", gContacts.count());
           gContacts.Clear();
         });
       }},
  };

  bool over = false;
  std::printf("%-16s %10s %12s %7s\n", "path", "input", "CPU ms", "ratio");
  for (const Path& path : paths) {
    if (!only.empty() && std::find(only.begin(), only.end(), path.name) == only.end()) continue;
    double previous = -1;
    std::function<void()> previousStep;
    for (long n : path.sizes) {
      const std::function<void()> step = path.prepare(n);
      double ms = Cost(step);
      std::string ratio = "";
      if (previous >= kJudgedFromMs && ms < kLongestStepMs) {
        // Judged again with the two sizes taking turns, so that both meet the same load.
        double a = previous, b = ms;
        for (int turn = 0; turn < 5; ++turn) {
          a = std::min(a, Cost(previousStep, 1));
          b = std::min(b, Cost(step, 1));
        }
        ms = b;
        const double r = b / a;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f%s", r, r > kMostRatio ? " OVER" : "");
        ratio = buf;
        if (r > kMostRatio) over = true;
      } else if (previous >= kJudgedFromMs) {
        char buf[32];
        const double r = ms / previous;
        std::snprintf(buf, sizeof buf, "%.2f%s", r, r > kMostRatio ? " OVER" : "");
        ratio = buf;
        if (r > kMostRatio) over = true;
      }
      std::printf("%-16s %7ld %-8s %9.1f %s\n", path.name, n, path.unit, ms, ratio.c_str());
      std::fflush(stdout);
      previous = ms;
      previousStep = step;
      if (ms > kLongestStepMs) break;
    }
  }
  std::printf("bound: no doubling over %.1f times (judged from %.0f ms)%s\n", kMostRatio, kJudgedFromMs,
              over ? ": EXCEEDED" : "");
  gContacts.Clear();
  std::error_code ec;
  fs::remove_all(dir, ec);
  return over ? 1 : 0;
}
