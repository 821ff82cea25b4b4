/*
 * Gives files a place in the Attachments folder, judges their extension, words the question about
 * unapproved types and edits the background attribute of HTML text. A copy runs in a fixed order:
 * CopyIntoStore fills a temporary file, finishes it, asks the gate for its commit and then calls
 * PlaceInStore, which draws a name from GetAttachmentPath and links the file to it. Errors travel
 * through errno, so it is cleared before a step and read straight after. CheckAttachmentType and
 * AskAttachmentSafety share the extension globals as read-only input.
 */
#include "core/attachments.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/text.h"
#include "core/prefs.h"
#include "core/ready_hold.h"
#include "core/safe_extensions.h"
#include "platform/mail/mail_message.h"
#include "platform/shell/dialogs.h"

int16_t frmVirus::ShowModal(const void* /*owner*/) {
  // Choose answers with the index of the pressed button in this list, so the list's order and the
  // cases below must change together. An index other than 0 or 1 counts as cancel.
  int32_t pressed = vt::dialogs().Choose(Caption, Label1, {cmdOK, cmdMaybe, cmdCancel});
  switch (pressed) {
    case 0: Result = 1; break;
    case 1: Result = 2; break;
    default: Result = 0; break;
  }
  return Result;
}

namespace {

// Anything at all under that name (file, folder, link, even a dangling one) takes it.
bool NameTaken(const std::string& path) {
  struct stat st {};
  return modTools::FileExists(path) == 1 || ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

namespace modApplication {

std::string GetAttachmentPath(std::string_view name) {
  // gDataPath is joined without a separator, so it has to end in a slash.
  const std::string folder = gDataPath + "Attachments/";
  const std::string bare = modTools::SafeFileName(name);
  std::string candidate = folder + bare;
  if (!NameTaken(candidate)) return candidate;
  const std::string base = modTools::GetBaseName(bare);
  const std::string ext = modTools::GetExtension(bare);
  // With "Report.pdf" and "Report(1).pdf" present, n = 2 gives "Report(2).pdf"; without an
  // extension the dot is dropped too, as in "README(1)". The name is only looked up, not reserved,
  // so a caller that must not replace a file still needs a placing step that fails on an existing
  // one.
  for (int n = 1; n <= 100000; ++n) {
    candidate = folder + base + "(" + std::to_string(n) + ")" + (ext.empty() ? "" : "." + ext);
    if (!NameTaken(candidate)) return candidate;
  }
  return "";
}

std::uint64_t AttachmentFilesBytes(const vt::clsFiles& files) {
  std::uint64_t sum = 0;
  for (const auto& f : files.All()) {
    struct stat st {};
    // Null entries, folders and other non-regular files add nothing; stat follows a link, so a
    // linked file counts with its target's size.
    if (f && ::stat(f->filePath.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      sum += static_cast<std::uint64_t>(st.st_size);
  }
  return sum;
}

std::string AttachmentTooLarge(std::string_view name, std::uint64_t bytes, std::uint64_t taken) {
  // The limit is inclusive: 100 MB joining 80 MB passes, one byte more is refused.
  if (bytes + taken <= kMaxLetterAttachmentBytes) return "";
  // Rounds up to whole megabytes, so 1,048,577 bytes read as 2 MB and a file just over the limit
  // shows as 181, not as the 180 it is said to exceed.
  auto mb = [](std::uint64_t n) { return modTools::FormatThousands(static_cast<int64_t>((n + (1u << 20) - 1) >> 20)); };
  std::string text = "'" + modTools::SafeFileName(name) + "' (" + mb(bytes) + " MB) cannot be attached: ";
  if (taken > 0) text += "the letter's attachments already take " + mb(taken) + " MB, and ";
  return text + "the attachments of a letter can add up to " + mb(kMaxLetterAttachmentBytes) +
         " MB, so that the letter stays within the largest message of " +
         std::to_string(vt::MailMessage::MaxMessageBytes >> 20) + " MB.";
}

std::string PlaceInStore(modTools::AtomicFileWriter& finished, std::string_view name) {
  // A name is taken between its drawing and the link only by another copy placed at that
  // moment; a few draws are plenty.
  for (int tries = 0; tries < 100; ++tries) {
    const std::string target = GetAttachmentPath(name);
    if (target.empty()) return "";
    if (finished.PlaceIfAbsentAt(target)) return target;
    // Only a taken name is worth another draw; a different error would meet the next name as well.
    if (errno != EEXIST) return "";
  }
  return "";
}

int CopyIntoStore(const std::string& from, std::string_view name, modTools::StopGate& gate,
                  const std::function<void(std::uint64_t done, std::uint64_t total)>& progress, std::string& placed,
                  std::string& failedPath) {
  placed.clear();
  // Failures concern the source until a write, the finish or the placing fails; those switch this
  // to the store path.
  failedPath = from;
  errno = 0;
  const int in = modTools::OpenFileToRead(from);
  if (in < 0) return errno ? errno : EIO;
  struct stat st {};
  if (::fstat(in, &st) != 0) {
    // Kept before close, which may set errno itself.
    const int err = errno ? errno : EIO;
    ::close(in);
    return err;
  }
  const auto total = static_cast<std::uint64_t>(st.st_size);
  // Written beside its place: the temporary name is in the store's folder.
  const std::string store = gDataPath + "Attachments/" + modTools::SafeFileName(name);
  // This path only tells the writer where to work and names the store in errors; the final name is
  // drawn after the commit and may carry a number.
  modTools::AtomicFileWriter out(store);
  std::string piece;
  std::uint64_t done = 0;
  int result = 0;
  while (true) {
    if (gate.stop.load()) {
      result = ECANCELED;
      break;
    }
    // An empty piece means either the end of the file or a failed read, and errno alone tells them
    // apart; a stale value would turn a normal end into an error. An empty source ends here on the
    // first round with result 0 and is still placed.
    errno = 0;
    modTools::ReadUpTo(in, 1u << 20, piece);
    if (piece.empty()) {
      if (errno) result = errno;
      break;
    }
    if (!out.Write(piece)) {
      result = errno ? errno : EIO;
      failedPath = store;
      break;
    }
    done += piece.size();
    if (progress) progress(done, total);
  }
  ::close(in);
  if (result != 0) {
    out.Abandon();
    return result;
  }
  errno = 0;
  if (!out.Finish()) {
    failedPath = store;
    return errno ? errno : EIO;
  }
  // The flush is done; from here the work is short. A stop answered during it holds.
  if (!gate.Commit()) return ECANCELED;
  errno = 0;
  placed = PlaceInStore(out, name);
  if (placed.empty()) {
    failedPath = store;
    // With no errno left by a failed call, the likely reason is that no free name was found, hence
    // EEXIST.
    return errno ? errno : EEXIST;
  }
  return 0;
}

int16_t CheckAttachmentType(std::string_view name) {
  const std::string ext = modTools::GetExtension(modTools::GetFileName(name));
  // Approval is looked at first, so an extension in gSafeExtensions gives 1 even if it runs a
  // program here or stands in the banned text.
  for (const auto& entry : gSafeExtensions) {
    if (entry.empty()) continue;  // an empty entry would approve names without extension
    if (vt::EqualsNoCase(entry, ext)) return 1;
  }
  if (vt::RunsProgramHere(ext)) return -1;
  if (gBannedExtensions.empty()) return 0;
  if (ext.empty() || vt::ContainsNoCase(gBannedExtensions, ext)) return -1;
  return 0;
}

}  // namespace modApplication

namespace modMail {

// Only reports the choice; adding the extension to the approved ones is left to the caller. An
// approved type is asked about too, with the "not approved" text, so check for 1 beforehand. The
// hold stands outside the try and so lasts until the function returns, by whichever path.
int16_t AskAttachmentSafety(std::string_view name, int16_t saving, const void* owner) {
  vt::ReadyHold hold;
  try {
    // The type as shown: from the bare name, so no markup or control character of the mail
    // reaches the window.
    const std::string ext = modTools::GetExtension(modTools::SafeFileName(name));
    frmVirus question;
    if (modApplication::CheckAttachmentType(name) == -1) {
      question.Label1 = "Warning: files of type '" + ext + "' are known to spread viruses. What do you want to do?";
    } else {
      question.Label1 = "You have not approved '" + ext + "' files as being safe. What do you want to do?";
    }
    if (saving == 1) {
      question.cmdOK = "Approve and save";
      question.cmdMaybe = "Save anyway";
    } else {
      question.cmdOK = "Approve and open";
      question.cmdMaybe = "Open anyway";
    }
    return question.ShowModal(owner);
  } catch (const std::exception&) {
    // A question that could not be asked counts as cancel, so the file is neither opened nor saved
    // on the strength of it.
    return 0;
  }
}

std::string RemoveBackground(std::string_view html) {
  std::size_t p = vt::FindNoCase(html, "background=");
  if (p == std::string_view::npos) return std::string(html);
  // The first double quote from the 15th character of the attribute on.
  std::size_t q = html.find('"', p + 14);
  if (q == std::string_view::npos || q <= p) return std::string(html);
  return std::string(html.substr(0, p)) + std::string(html.substr(q + 1));
}

std::string SetBackground(std::string_view html, std::string_view path) {
  if (path.empty()) return std::string(html);
  std::string t = RemoveBackground(html);
  std::size_t p = vt::FindNoCase(t, "<BODY");
  // Returns the input rather than t, so text without a body tag keeps the background attribute
  // that was just taken out of the copy.
  if (p == std::string::npos) return std::string(html);
  // The 5 is the length of "<BODY": with path "a.png", '<body text="x">' becomes '<body
  // background="a.png" text="x">', the tag keeping its own case. The path goes in as it is, so it
  // must not contain a double quote.
  return t.substr(0, p + 5) + " background=\"" + std::string(path) + "\"" + t.substr(p + 5);
}

}  // namespace modMail
