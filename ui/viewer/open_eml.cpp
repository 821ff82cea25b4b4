#include "ui/viewer/open_eml.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/attachments.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "platform/mail/mailman.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"
#include "ui/viewer/frm_mail.h"

namespace vt::ui {

namespace {

// What a message file read for the window gave: the message, kept in the data folder as
// `name`; none when the file could not be read or kept (tooLarge: it is over the bound).
struct EmlFile {
  std::string name;
  std::optional<MailMessage> message;
  bool tooLarge = false;
};

// Reads the file as a received message (its signatures and encryption checked here) and
// writes it as `name` into the data folder. Touches no store, so it runs on any thread.
EmlFile ReadEml(const std::string& path, const std::string& name) {
  EmlFile out;
  out.name = name;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<uint64_t>(st.st_size) > MailMessage::MaxMessageBytes) {
    out.tooLarge = true;
    return out;
  }
  // What the file says of its own signatures and encryption counts for nothing: the check
  // made here decides.
  MailMan2 mailman;
  std::optional<MailMessage> message = mailman.ReadMessageFile(path);
  if (!message) return out;
  const std::string file = gDataPath + name;
  modTools::DeleteFileLiteral(file);
  if (message->WriteXmlFile(file) != 1) return out;
  out.message = std::move(message);
  return out;
}

// The window's part: the record, the attached messages and inline pictures as files, the
// window.
frmMail* ShowEml(EmlFile read) {
  const std::string file = gDataPath + read.name;
  MailMessage& message = *read.message;
  auto mail = std::make_shared<clsMail>();
  mail->MailFile = read.name;
  mail->MailAccount = vt::frmMain().folderTree.SelectedAccount();
  mail->SetMailFieldsFrom(message);
  bool rewrite = false;
  if (message.AttachedMessageCount() > 0) {
    modMail::SaveAttachedMessages(message);
    rewrite = true;
  }
  if (!message.HtmlBodyText().empty() && message.RelatedCount() > 0) {
    message.ReplaceHtmlBody(modMail::SaveInlinePictures(mail->MailPictures, message));
    rewrite = true;
  }
  if (rewrite && message.WriteXmlFile(file) != 1) {
    modTools::DeleteFileLiteral(file);
    mail->DeletePictures();
    return nullptr;
  }
  mail->MailDateReceived = Now();
  frmMail* window = OpenMailWindow(mail, 1, std::move(message));
  if (!window) {
    modTools::DeleteFileLiteral(file);
    mail->DeletePictures();
  }
  return window;
}

std::string NewTempMessageName() { return "TempXML" + modTools::NewShortName() + ".xml"; }

// The files being read, each by its own thread; only the window's thread changes the list.
struct EmlRead {
  int id = 0;
  std::string path;
  EmlFile result;
  std::thread thread;
  ~EmlRead() {
    if (thread.joinable()) thread.join();
  }
};
std::vector<std::unique_ptr<EmlRead>>& Reads() {
  static std::vector<std::unique_ptr<EmlRead>> reads;
  return reads;
}

std::unique_ptr<EmlRead> TakeRead(int id) {
  auto& reads = Reads();
  auto it = std::find_if(reads.begin(), reads.end(), [&](const auto& r) { return r->id == id; });
  if (it == reads.end()) return nullptr;
  std::unique_ptr<EmlRead> read = std::move(*it);
  reads.erase(it);
  read->thread.join();
  return read;
}

void ReadDone(int id) {
  std::unique_ptr<EmlRead> read = TakeRead(id);
  if (!read) return;  // the exit took it
  if (read->result.tooLarge) {
    dialogs().MsgBox("The mail file " + read->path + " is larger than " +
                         std::to_string(MailMessage::MaxMessageBytes >> 20) +
                         " MB, the largest message that can be opened. It was not opened.",
                     MsgButtons::OK, MsgIcon::Exclamation, "Open Mail");
    return;
  }
  if (!read->result.message) return;
  if (ShutdownDone()) {
    modTools::DeleteFileLiteral(gDataPath + read->result.name);
    return;
  }
  ShowEml(std::move(read->result));
}

// The exit waits for the files being read and drops what they kept.
void StopReading() {
  while (!Reads().empty()) {
    std::unique_ptr<EmlRead> read = TakeRead(Reads().front()->id);
    if (read->result.message) modTools::DeleteFileLiteral(gDataPath + read->result.name);
  }
}

}  // namespace

frmMail* DoOpenEML(const std::string& path) {
  EmlFile read = ReadEml(path, NewTempMessageName());
  if (!read.message) return nullptr;
  return ShowEml(std::move(read));
}

void OpenEmlFile(const std::string& path) {
  static bool shutdownStep = false;
  if (!shutdownStep) {
    OnShutdown(&StopReading);
    shutdownStep = true;
  }
  static int lastId = 0;
  auto read = std::make_unique<EmlRead>();
  read->id = ++lastId;
  read->path = path;
  EmlRead* r = read.get();
  const std::string name = NewTempMessageName();
  QCoreApplication* app = QCoreApplication::instance();
  r->thread = std::thread([r, name, app, id = r->id] {
    r->result = ReadEml(r->path, name);
    QMetaObject::invokeMethod(
        app, [id] { ReadDone(id); }, Qt::QueuedConnection);
  });
  Reads().push_back(std::move(read));
}

int EmlFilesBeingRead() { return static_cast<int>(Reads().size()); }

}  // namespace vt::ui
