// The send turn of a mailbox, the sending of one letter and its send result.
// Every letter that was tried gets a result (unless it is a message between
// installations, whose subject begins with "#"): the letter's key is read right after the
// bundle loads, the result file is written before the letter leaves the queue, and a
// result that could not be written is written at the mailbox's next turn, before its next
// letter is sent.
#include "base/atomic_write.h"
#include "base/counted_text.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "transfer/server.h"
#include "transfer/status_files.h"

namespace vt {

namespace {

namespace tf = transfer_files;

struct SmtpServer {
  std::string host, login, password;
  int32_t port = 0, secure = 0;
  bool unreadable = false;  // its saved password could not be read
};

SmtpServer Primary(const clsAccount& a) {
  return {a.SmtpHost, a.SmtpUsername, a.SmtpPassword, a.SmtpPort, a.SmtpSecure, a.SmtpPasswordUnreadable()};
}
SmtpServer Secondary(const clsAccount& a) {
  return {a.Smtp2Host, a.Smtp2Username, a.Smtp2Password, a.Smtp2Port, a.Smtp2Secure, a.Smtp2PasswordUnreadable()};
}

// The login check of a server; a saved password that could not be read is not sent (an
// empty one is never sent in its place): the check fails with that reason.
bool LoginAccepted(MailMan2& m, const SmtpServer& s, bool primary) {
  if (!s.unreadable) return m.CheckSmtpLogin() == 1;
  m.SetLastErrorReport(UnreadPasswordText(primary ? "SMTP" : "alternate SMTP"));
  return false;
}

void SetUp(MailMan2& m, const SmtpServer& s) {
  m.SmtpServerHost = s.host;
  m.SmtpLoginName = s.login;
  m.SmtpLoginPassword = s.password;
  m.SmtpServerPort = s.port == 0 ? 25 : s.port;
  m.SmtpUseSsl = s.secure == 1 ? 1 : 0;
}

}  // namespace

void frmServer::OnSendProgress(int32_t percent, int32_t& abort) {
  if (mHeaderPhase != 1) SetPercent(percent);
  const std::string request = gDataPath + tf::kAbortSend;
  if (modTools::FileExists(request) == 1) {
    modTools::DeleteFileLiteral(request);
    mSendAborted = 1;
    abort = 1;
  }
  if (StopRequested()) {
    // The program is asked to end: the letter is not tried now and stays queued.
    mSendStopped = true;
    abort = 1;
  }
}

bool frmServer::FlushPendingResult(const std::string& accountKey) {
  auto it = mPendingResults.find(accountKey);
  if (it == mPendingResults.end()) return true;
  if (!modTools::AtomicWriteFile(gDataPath + tf::SendResults(accountKey), it->second, true)) return false;
  mPendingResults.erase(it);
  return true;
}

void frmServer::SendAccount(int32_t index) {
  auto a = gServerAccounts.Item(index);
  if (!a) return;
  const std::string& key = a->AccountKey;
  Label1 = "Sending mail for " + a->AccountName + "...";
  mSendLog.clear();

  // A result still waiting for its file, or one the client has not taken yet, holds the
  // mailbox's next letter back.
  if (FlushPendingResult(key) && modTools::FileExists(gDataPath + tf::Outgoing(key)) == 1 &&
      modTools::FileExists(gDataPath + tf::SendResults(key)) != 1) {
    mailman.SessionTimeout = 30;
    int16_t result = 0;
    bool tried = false;
    mLastLetterKey.clear();
    mLastSubject.clear();
    const bool firstIsPrimary = mUseSmtp2 == 0;
    const SmtpServer first = firstIsPrimary ? Primary(*a) : Secondary(*a);
    const SmtpServer other = firstIsPrimary ? Secondary(*a) : Primary(*a);

    mSendStopped = false;
    SetUp(mailman, first);
    const bool firstAccepted = LoginAccepted(mailman, first, firstIsPrimary);
    if (StopRequested()) mSendStopped = true;
    if (firstAccepted && !mSendStopped) {
      tried = true;
      SendMail(key, other.host.empty() ? 1 : 0, result);
    } else {
      mSendLog = mailman.LastErrorReport();
    }
    if (!other.host.empty() && result != 1 && result != -1 && !mSendStopped) {
      SetUp(mailman, other);
      const bool otherAccepted = LoginAccepted(mailman, other, !firstIsPrimary);
      if (StopRequested()) mSendStopped = true;
      if (otherAccepted && !mSendStopped) {
        tried = true;
        SendMail(key, 1, result);
        if (result == 1) mUseSmtp2 = static_cast<int16_t>(1 - mUseSmtp2);
      } else {
        if (!mSendLog.empty()) mSendLog += "\r\n\r\n";
        mSendLog += mailman.LastErrorReport();
        // The letter failed on the first server and the fallback could not be reached:
        // it has been tried, so it leaves the queue, and it must not look sent.
        if (tried && result == 0 && (mLastSubject.empty() || mLastSubject[0] != '#'))
          MakeSendResult("Error", mLastLetterKey, key, mLastSubject, mSendLog);
      }
    }
    if (mSendStopped) {
      // The program is ending: a letter not sent stays queued for the next start.
      if (result != 1) {
        mSendLog += std::string(mSendLog.empty() ? "" : "\r\n") +
                    "The send was stopped because the program is ending; the letter stays queued.";
        // The status and log files only inform the client's window; the next run writes them again.
        (void)modTools::WriteCountedText(mSendLog, gDataPath + tf::LogSend(key));
        (void)modTools::WriteCountedText("Error", gDataPath + tf::StatusSend(key));
        SetStatusLine("");
        ClearPercent();
        return;
      }
    }
    if (tried || result == -1) modTools::DeleteFileLiteral(gDataPath + tf::Outgoing(key));
    // The status and log files only inform the client's window; the next run writes them again.
    (void)modTools::WriteCountedText(mSendLog, gDataPath + tf::LogSend(key));
    (void)modTools::WriteCountedText(result == 1 || result == -1 ? "OK" : "Error", gDataPath + tf::StatusSend(key));
  }
  SetStatusLine("");
  ClearPercent();
}

void frmServer::SendMail(const std::string& accountKey, int16_t lastAttempt, int16_t& result) {
  mSendAborted = 0;
  modTools::DeleteFileLiteral(gDataPath + tf::kAbortSend);
  result = 0;
  std::string letterKey, subject;

  try {
    [&] {
      int32_t index = gServerAccounts.FindIndex(accountKey);
      if (index == -1) return;
      const clsAccount& a = *gServerAccounts.Item(index);
      std::optional<MailBundle> bundle = mailman.LoadBundleFile(gDataPath + tf::Outgoing(accountKey));
      if (!bundle) return;
      if (bundle->ItemCount() < 1) {
        mailman.SetLastErrorReport("The queued letter file holds no letter.");
        return;
      }
      MailMessage letter = std::move(bundle->Messages()[0]);
      bundle.reset();
      // The key first, so that whatever happens next the result names the letter.
      letterKey = letter.HeaderValue("CKX-MyKey");

      std::string line = "Sending '" + letter.SubjectText() + "'";
      std::erase(line, '#');
      if (!a.Smtp2Host.empty()) line += " using " + mailman.SmtpServerHost;
      line += "...";
      SetStatusLine(line, true);

      if (!a.AccountFrom.empty())
        letter.SetFromLine(a.AccountFrom + " <" + a.AccountEmail + ">");
      else
        letter.SetFromLine(a.AccountEmail);
      letter.SetFromEmailAddress(a.AccountEmail);
      letter.SetFromDisplayName(a.AccountFrom);
      if (letter.ReplyToAddress().empty()) letter.SetReplyToAddress(a.ReplyTo);
      letter.SetHeaderField("X-Mailer", MailerTag());

      if (letter.HeaderValue("CKX-MySendZipped") == "1") ZipAttachments(letter, "Attachments.zip");
      if (letter.HeaderValue("CKX-MySendEncrypted") == "1") letter.SetEncryptOnSend(1);
      if (letter.HeaderValue("CKX-MySendSigned") == "1") letter.SetSignOnSend(1);
      letter.SetHeaderField("CKX-MySendZipped", "");
      letter.SetHeaderField("CKX-MySendEncrypted", "");
      letter.SetHeaderField("CKX-MySendSigned", "");
      letter.SetHeaderField("CKX-MyKey", "");
      subject = letter.SubjectText();

      mailman.PrepareSend();
      if (mailman.SendMessage(letter) == 1) result = 1;
    }();
  } catch (...) {
    // Whatever failed, the letter is reported with what is known of it.
    if (result != 1) mailman.SetLastErrorReport("The letter could not be sent.");
  }

  if (mSendLog.empty())
    mSendLog = mailman.LastErrorReport();
  else
    mSendLog += "\r\n" + mailman.LastErrorReport();
  mLastLetterKey = letterKey;
  mLastSubject = subject;
  const bool system = !subject.empty() && subject[0] == '#';
  if (mSendStopped && result != 1) {
    // Not tried to the end: no result; the letter stays queued (SendAccount).
    result = 0;
    mSendAborted = 0;
    return;
  }
  if (result == 1) {
    if (!system) MakeSendResult("OK", letterKey, accountKey, subject, mSendLog);
  } else if (lastAttempt == 1 || mSendAborted == 1) {
    if (!system) MakeSendResult("Error", letterKey, accountKey, subject, mSendLog);
    if (mSendAborted == 1) result = -1;
    mSendAborted = 0;
  }
}

void frmServer::ZipAttachments(MailMessage& message, const std::string& zipName) {
  if (message.AttachmentCount() > 0) message.ZipAttachmentsAs(zipName);
}

void frmServer::MakeSendResult(const std::string& status, const std::string& letterKey, const std::string& accountKey,
                               const std::string& subject, const std::string& log) {
  int32_t index = gServerAccounts.FindIndex(accountKey);
  if (index == -1) return;
  const clsAccount& a = *gServerAccounts.Item(index);
  auto make = [&](const std::string& subj, const std::string& body) {
    MailMessage m;
    m.AddToRecipient(a.AccountName, a.AccountEmail);
    m.SetFromEmailAddress(a.AccountEmail);
    m.SetFromDisplayName("MAILER-DAEMON");
    m.SetFromLine(m.FromDisplayName() + " <" + m.FromEmailAddress() + ">");
    m.SetSubjectText(subj);
    m.SetBodyText(body);
    m.SetHeaderField("X-Mailer", MailerTag());
    return m;
  };
  MailBundle bundle;
  bundle.AddMessage(
      make("#SENT STATUS#", "status={{" + status + "}}\r\nkey={{" + letterKey + "}}\r\nlog={{" + log + "}}"));
  if (status == "Error")
    bundle.AddMessage(
        make("Failed to send '" + subject + "'", "The message '" + subject + "' could not be sent:\r\n\r\n" + log));
  std::string xml = bundle.ToXml();
  // Written only while no result waits; otherwise (or when the write fails) it is kept and
  // written at the mailbox's next send turn.
  if (mPendingResults.count(accountKey) ||
      !modTools::AtomicWriteFile(gDataPath + tf::SendResults(accountKey), xml, true))
    mPendingResults[accountKey] = xml;
}

}  // namespace vt
