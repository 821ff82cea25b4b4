// Attachments and message parts: where a file goes in the Attachments folder, whether its
// type is approved, banned or unknown, the unsafe-attachment question, the size text, the
// inline pictures and attached messages of a received message, and the background picture
// of an HTML body.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/atomic_write.h"
#include "records/store_file.h"

namespace vt {
class MailMessage;
}  // namespace vt

// The modal unsafe-attachment question, asked through the Dialogs service (vt::dialogs()):
// title Caption, text Label1, buttons cmdOK, cmdMaybe and cmdCancel in that order.
// Result: 1 after cmdOK (approve), 2 after cmdMaybe (go on without approving), 0 after
// cmdCancel or when the window was closed otherwise.
class frmVirus {
 public:
  std::string Caption = "Unsafe Attachment";
  std::string Label1;
  std::string cmdOK = "Approve and open";
  std::string cmdMaybe = "Open anyway";
  std::string cmdCancel = "Cancel";
  int16_t Result = 0;

  // Shows the question modally over the owner (a window of the caller, may be null) and
  // returns Result once it has closed.
  int16_t ShowModal(const void* owner = nullptr);
};

namespace modApplication {

// A path in gDataPath's Attachments folder that no file has yet: the bare file name of the
// name, else "<base>(n).<ext>" with n = 1, 2, ... and the extension in lower case.
// "" when no free name was found.
std::string GetAttachmentPath(std::string_view name);
// 1 approved (the extension is an entry of gSafeExtensions), -1 banned (a type that runs a
// program here, vt::RunsProgramHere, or one that occurs in the text gBannedExtensions; a name
// without extension counts as banned while that text is not empty), else 0.
int16_t CheckAttachmentType(std::string_view name);

// The most that the attachments of one letter may add up to. Encoded for the way (base64:
// a third more, and the line ends) they stay, with the letter's text, within the largest
// message that is sent, received or opened (MailMessage::MaxMessageBytes, 256 MB); a larger
// letter could never be read back. Every way a file enters a letter keeps to it.
constexpr std::uint64_t kMaxLetterAttachmentBytes = 180ull << 20;
// The sizes of the files added up (a missing one counts 0).
std::uint64_t AttachmentFilesBytes(const vt::clsFiles& files);
// Why a file of `bytes` (named `name`) cannot join attachments that already take `taken`;
// "" when it can.
std::string AttachmentTooLarge(std::string_view name, std::uint64_t bytes, std::uint64_t taken);

// Puts a finished copy (AtomicFileWriter::Finish, its temporary file in the attachment store)
// in the store under the first free name for `name` (GetAttachmentPath), drawn only now and
// never replacing a file: a name taken meanwhile is passed over. The path it was put at; ""
// when no name was free or the link failed (the copy is then gone with the writer).
std::string PlaceInStore(modTools::AtomicFileWriter& finished, std::string_view name);

// Copies a regular file into the attachment store a megabyte at a time, never holding more
// than that (for a large file, away from the window). `progress` hears the bytes copied so
// far of the total; the gate's `stop` is looked at between pieces. The copy is written
// beside its place and put there (PlaceInStore, under a free name for `name`) only once it
// is whole and the gate granted its commit: once a stop was answered nothing is placed, so a
// copy that ends late never takes a name that another copy took meanwhile. 0 when done, with
// `placed` the path of the copy; ECANCELED when stopped, else the error number (errno) of the
// failure, with `failedPath` the file it concerns.
int CopyIntoStore(const std::string& from, std::string_view name, modTools::StopGate& gate,
                  const std::function<void(std::uint64_t done, std::uint64_t total)>& progress, std::string& placed,
                  std::string& failedPath);

}  // namespace modApplication

namespace modMail {

// The unsafe-attachment question for a file name; saving 1 when the user is saving it, else
// opening. gReady is 0 while it is asked. 0 cancel, 1 approve, 2 go on without approving.
int16_t AskAttachmentSafety(std::string_view name, int16_t saving, const void* owner = nullptr);
// The size of the attachment's data with thousands separators; "" when there is none.
std::string GetAttachmentSize(const vt::MailMessage& message, int32_t index);
// Saves the related parts that the HTML body refers to by "cid:" as
// "Attachments/Content<key>.<ext>" (each under a name no file holds; any thread, for a
// record no collection holds yet), adds each to pictures (the mail record's MailPictures)
// and returns the HTML body with the references pointing at the saved files.
std::string SaveInlinePictures(vt::clsFiles& pictures, const vt::MailMessage& message);
// The same into a record's own list (which counts each picture added as an edit).
template <class Pictures>
std::string SaveInlinePictures(Pictures& pictures, const vt::MailMessage& message) {
  vt::clsFiles added;
  std::string html = SaveInlinePictures(added, message);
  for (const auto& f : added.All()) pictures.Add(f);
  return html;
}
// Adds every attached message to the message again as an ordinary ".eml" attachment.
void SaveAttachedMessages(vt::MailMessage& message);
// The HTML without its first background="..." attribute.
std::string RemoveBackground(std::string_view html);
// The HTML with path as the background of its body (an empty path changes nothing).
std::string SetBackground(std::string_view html, std::string_view path);

}  // namespace modMail
