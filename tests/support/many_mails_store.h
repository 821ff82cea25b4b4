// A data folder of many mails with their message files, laid out for one of the long commands
// of the main window, as the long-command bench and the tests of an exit during such a command
// use it: the default mailbox (not polled) with a user folder "Work", and a second mailbox for
// "deletemailbox". Every mail's message file is a real message (the rebuild reads it).
//
// Where the mails lie, by command: "trash", "trashrows" in the Trash; "deletefolder" in Work;
// "deletemailbox" in the second mailbox; every other command in the default mailbox. For
// "receipts" every subject starts with "Read:"; for "rebuild" and "cleanup" a tenth of the
// files have no record. With `receiptsEvery` n > 0 every n-th mail is unread and asks for a
// receipt that its mailbox sends (its sender is a contact of the mailbox). Every mail is
// unread.
#pragma once
#include <fstream>
#include <memory>
#include <string>

#include "base/globals.h"
#include "base/keys.h"
#include "core/document.h"
#include "core/mailboxes.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "platform/mail/mail_message.h"
#include "records/account.h"
#include "records/contact.h"
#include "records/folder.h"
#include "records/globals.h"
#include "records/mail.h"

namespace vt::test {

// Writes the store into `data` (with its trailing slash) through the globals, which are reset
// afterwards.
inline void WriteManyMailsStore(const std::string& command, const std::string& data, long mails,
                                long receiptsEvery = 0) {
  ResetGlobals();
  gDataPath = data;
  CreateFolders();
  AccountCreateDefault();
  gAccounts.Item(1)->AccountPoll = 0;
  auto work = std::make_shared<clsFolder>();
  work->folderKey = modApplication::NewKey();
  work->FolderAccount = gAccounts.Item(1)->AccountKey;
  work->folderName = "Work";
  gFolders.Add(work);
  std::string key = gAccounts.Item(1)->AccountKey;
  if (command == "deletemailbox") {
    AccountCreateDefault();
    key = gAccounts.Item(gAccounts.count())->AccountKey;
    gAccounts.Item(gAccounts.count())->AccountPoll = 0;
    gAccounts.Item(gAccounts.count())->AccountDefault = 0;
  }
  std::string folder = key;
  if (command == "trash" || command == "trashrows") folder = gFolders.FindJunkFolder(key);
  if (command == "deletefolder") folder = work->folderKey;
  if (receiptsEvery > 0) {
    gAccounts.Item(key)->AccountReceipts = 1;
    auto c = std::make_shared<clsContact>();
    c->ContactAccountKey = key;
    c->ContactFolder = key;
    c->SetContactKey(modApplication::NewKey());
    c->SetContactEmail("sender0@example.com");
    c->SetContactName("Sender 0");
    gContacts.Add(c);
  }
  const bool receipts = command == "receipts";
  auto message = MailMessage::FromMime(
      "From: Sender <sender@example.com>\r\nTo: me@example.com\r\nSubject: Quarterly report\r\n"
      "Date: Mon, 14 Dec 2026 10:00:00 +0000\r\nMessage-ID: <1.bench@example.com>\r\n\r\n" +
      std::string(300, 'x') + "\r\n");
  const std::string xml = message ? message->ToXml() : std::string("<x/>");
  const bool unindexedTenth = command == "rebuild" || command == "cleanup";
  for (long i = 0; i < mails; ++i) {
    auto m = std::make_shared<clsMail>();
    m->MailFile = "Mail" + modApplication::NewKey() + ".xml";
    std::ofstream(data + m->MailFile, std::ios::binary) << xml;
    if (unindexedTenth && i % 10 == 0) continue;
    const bool asks = receiptsEvery > 0 && i % receiptsEvery == 0;
    const long sender = asks ? 0 : i % 500;
    m->MailAccount = key;
    m->MailFolder = folder;
    m->MailRead = 0;
    m->MailReceipt = asks ? 1 : 0;
    if (asks) m->SetMailReceiptName("Sender 0 <sender0@example.com>");
    m->MailDateReceived = Now() - static_cast<double>(i) / 100.0;
    m->MailDateSent = m->MailDateReceived;
    m->MailSubject = (receipts ? "Read: Quarterly report number " : "Quarterly report number ") + std::to_string(i);
    m->MailFromName = "Sender " + std::to_string(sender);
    m->SetMailName(m->MailFromName);
    m->MailFromEmail = "sender" + std::to_string(sender) + "@example.com";
    m->SetMailTo("me@example.com");
    m->SetMailBody(std::string(300, 'x'));
    m->SetMailMessageID("<" + std::to_string(i) + ".bench@example.com>");
    gMails.mItems.Add(m, m->MailFile);
  }
  SaveDocument(frmMain());
  MessageIDsWrite();
  ResetGlobals();
}

}  // namespace vt::test
