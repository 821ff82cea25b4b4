// Automatic answers reach people only. Alice's mailbox answers by itself twice: a folder that
// takes every mail about a ticket sends its automatic reply, and her away response goes to
// contacts marked for it. Mail arrives through the loopback Dovecot, the real transfer
// program fetches it and sends what the client (in this process) queued through Postfix. A
// stranger's ordinary mail gets the folder's reply, a contact's both answers; bounces,
// delivery reports, list and bulk mail, robots' addresses (as the sender, the Sender or the
// Return-Path) and mail that asks for no automatic answer get none, though every one of them
// is filed as before.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/globals.h"
#include "core/startup.h"
#include "pipeline/control.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "records/globals.h"
#include "tests/support/client_in_process.h"
#include "tests/support/end_to_end.h"
#include "tests/support/world.h"

namespace vt::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kBox = "10001x";
constexpr const char* kTickets = "10002x";

constexpr const char* kPlainBody = "Content-Type: text/plain; charset=us-ascii\r\n\r\nPlease look at this.\r\n";

class AutomaticAnswersEndToEnd : public EndToEndTest {};

TEST_F(AutomaticAnswersEndToEnd, FolderReplyAndAwayResponseAnswerPeopleNeverMachinesOrLists) {
  servers_.Clear("carol");
  auto alice = Mailbox(kBox, "alice");
  alice->AccountResponseUse = 1;
  alice->AccountResponseText = "I am away this week.";
  WriteAccounts({alice}, 5000);

  ClientInProcess client;
  ASSERT_TRUE(client.Begin());
  client.Every(1000, &tmrDistributeMail_Timer);
  client.Every(2000, &tmrSendTimer);
  client.Finish(false);
  ASSERT_EQ(gAccounts.count(), 1);

  AddFolder(kTickets, kBox, "Tickets", [](clsFolder& f) {
    f.FolderFilterSubject = "ticket";
    f.FolderMessageUse = 1;
    f.FolderMessageText = "Thank you, your ticket is noted.";
  });
  const std::string at = "@" + servers_.domain;
  // Contacts marked for the away response: Bob, and the robots' addresses below.
  int contacts = 0;
  auto contact = [&](const std::string& address) {
    AddContact("1003" + std::to_string(contacts++) + "x", kBox, address, address, kTickets,
               [](clsContact& c) { c.ContactResponse = 1; });
  };
  contact(Addr("bob"));

  struct Case {
    std::string what, from, fields;
    std::string body = kPlainBody;
    int answers = 0;  // automatic letters queued for it
  };
  const std::string report =
      "Content-Type: multipart/report; report-type=delivery-status; boundary=\"r\"\r\n\r\n"
      "--r\r\nContent-Type: text/plain\r\n\r\nYour message could not be delivered.\r\n"
      "--r\r\nContent-Type: message/delivery-status\r\n\r\nReporting-MTA: dns; mx.b.test\r\n\r\n"
      "Final-Recipient: rfc822; gone@b.test\r\nAction: failed\r\nStatus: 5.1.1\r\n"
      "--r\r\nContent-Type: text/rfc822-headers\r\n\r\nSubject: old ticket\r\n"
      "--r--\r\n";
  std::vector<Case> cases = {
      {"ordinary mail from a stranger", Addr("carol"), ""},
      {"ordinary mail from a contact", Addr("bob"), "Auto-Submitted: no\r\nPrecedence: first-class\r\n"},
      {"a bounce with the null Return-Path", Addr("bob"), "Return-Path: <>\r\n"},
      {"an empty Return-Path", Addr("bob"), "Return-Path: \r\n"},
      {"Precedence bulk", Addr("bob"), "Precedence: bulk\r\n"},
      {"Precedence List", Addr("bob"), "Precedence: List\r\n"},
      {"Precedence junk", Addr("bob"), "Precedence: junk\r\n"},
      {"a List-Id only", Addr("bob"), "List-Id: Team <team.lists.test>\r\n"},
      {"another List- field only", Addr("bob"), "List-Archive: <https://lists.test/team>\r\n"},
      {"a delivery report", Addr("bob"), "", report},
      {"Auto-Submitted auto-generated", Addr("bob"), "Auto-Submitted: auto-generated\r\n"},
      {"MAILER-DAEMON without Auto-Submitted", "MAILER-DAEMON" + at, ""},
      {"postmaster", "Postmaster" + at, ""},
      {"listserv", "LISTSERV" + at, ""},
      {"majordomo", "majordomo" + at, ""},
      {"a list owner", "owner-team" + at, ""},
      {"a list's request address", "team-Request" + at, ""},
      {"a quoted MAILER-DAEMON", "\"MAILER-DAEMON\"" + at, ""},
      {"Precedence normal, then bulk", Addr("bob"), "Precedence: normal\r\nPrecedence: bulk\r\n"},
      {"a Return-Path of MAILER-DAEMON", Addr("bob"), "Return-Path: <MAILER-DAEMON" + at + ">\r\n"},
      {"a list owner as Sender", Addr("bob"), "Sender: owner-news" + at + "\r\n"},
      {"X-Auto-Response-Suppress All", Addr("bob"), "X-Auto-Response-Suppress: All\r\n"},
      {"X-Auto-Response-Suppress OOF", Addr("bob"), "X-Auto-Response-Suppress: DR, OOF\r\n"},
      {"X-Auto-Response-Suppress AutoReply", Addr("bob"), "X-Auto-Response-Suppress: autoreply\r\n"},
      {"Auto-Submitted no with a comment", Addr("bob"), "Auto-Submitted: no (typed by a person)\r\n", kPlainBody, 2},
      {"a person as Sender, reports suppressed", Addr("bob"),
       "Sender: Bob (at home) <" + Addr("bob") + ">\r\nX-Auto-Response-Suppress: DR, NDR\r\n", kPlainBody, 2},
  };
  cases[0].answers = 1;  // the folder's reply
  cases[1].answers = 2;  // the folder's reply and the away response
  for (std::size_t i = 2; i < cases.size(); ++i)
    if (cases[i].from != Addr("bob")) contact(cases[i].from);

  for (std::size_t i = 0; i < cases.size(); ++i)
    servers_.Put("alice", cases[i].fields + "From: " + cases[i].from + "\r\nTo: " + Addr("alice") +
                              "\r\nSubject: ticket: " + cases[i].what + "\r\nMessage-ID: <answers-" +
                              std::to_string(i) + "@b.test>\r\nDate: Mon, 14 Dec 2026 09:00:00 +0000\r\n" +
                              "MIME-Version: 1.0\r\n" + cases[i].body);

  auto poll = [&] {
    if (!fs::exists(gDataPath + "Temp/poll.dat")) ServerRequestPoll(kBox);
  };
  ASSERT_TRUE(ServeUntil([&] { return gMails.count() == static_cast<int32_t>(cases.size()); }, kHangLimit, poll))
      << gMails.count() << " mails taken in";

  // Every mail is filed as before; only people are answered.
  std::map<std::string, int> answers;
  for (int32_t i = 1; i <= gLetters.count(); ++i) ++answers[gLetters.Item(i)->LetterSubject];
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(answers["RE: ticket: " + cases[i].what], cases[i].answers);
  }
  int letters = 0, toBob = 0;
  for (const Case& c : cases) {
    letters += c.answers;
    if (c.from == Addr("bob")) toBob += c.answers;
  }
  EXPECT_EQ(gLetters.count(), letters);
  for (int32_t i = 1; i <= gMails.count(); ++i) EXPECT_EQ(gMails.Item(i)->MailFolder, kTickets);

  // The answers go out, marked as automatic.
  ASSERT_TRUE(
      ServeUntil([&] { return servers_.Count("carol") >= 1 && servers_.Count("bob") >= toBob; }, kHangLimit, poll))
      << "send log: " << modTools::ReadFile(gDataPath + "Temp/LogSend" + kBox + ".dat");
  EXPECT_EQ(servers_.Count("carol"), 1);
  EXPECT_EQ(servers_.Count("bob"), toBob);
  for (const char* user : {"carol", "bob"})
    for (const std::string& f : servers_.Files(user)) {
      const std::string raw = MailServers::Read(f);
      EXPECT_NE(raw.find("Auto-Submitted: auto-replied"), std::string::npos) << raw;
      const bool answered = std::any_of(cases.begin(), cases.end(), [&](const Case& c) {
        return c.answers > 0 && raw.find("Subject: RE: ticket: " + c.what) != std::string::npos;
      });
      EXPECT_TRUE(answered) << raw;
    }

  client.Exit();
  client.Close();
}

}  // namespace
}  // namespace vt::test
