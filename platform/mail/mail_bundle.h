// A list of e-mail objects kept in order: the bundle files that the two programs hand each
// other (incoming<key>.xml, outgoing<key>.xml, sendresults<key>.xml). The XML form is
// described in mail_message.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mail/mail_message.h"

namespace vt {

class MailBundle {
 public:
  int32_t ItemCount() const { return static_cast<int32_t>(messages_.size()); }
  // A copy of the message at the 0-based index; an empty message when out of range.
  MailMessage MessageAt(int32_t i) const;
  void AddMessage(MailMessage m) { messages_.push_back(std::move(m)); }
  const std::vector<MailMessage>& Messages() const { return messages_; }
  std::vector<MailMessage>& Messages() { return messages_; }

  // Writes the bundle atomically (temporary file, then rename). 1 on success, else 0.
  // onlyIfAbsent: the file appears only while no file of that name exists (the hand-over
  // files that the other program deletes once it has taken them); 0 when one exists.
  [[nodiscard]] int WriteXmlFile(const std::string& path, bool onlyIfAbsent = false) const;
  // Reads a bundle file or a message file (a bundle of one). 1 on success; on failure the
  // bundle is left as it was and LastErrorReport says why.
  [[nodiscard]] int LoadXmlFile(const std::string& path);
  std::string ToXml() const;
  static std::optional<MailBundle> FromXml(std::string_view xml, std::string* error = nullptr);
  const std::string& LastErrorReport() const { return lastError_; }

  // Largest bundle or message file read.
  static constexpr std::size_t MaxFileBytes = 1024u << 20;

 private:
  std::vector<MailMessage> messages_;
  mutable std::string lastError_;
};

// Writes a bundle file message by message, so that a batch of any size is never held
// whole: the messages go to a temporary file beside the target, which Commit() flushes to
// disk and moves to the target's name. Until then the target is untouched; a writer that
// is not committed removes its temporary file.
class MailBundleWriter {
 public:
  explicit MailBundleWriter(std::string path);
  ~MailBundleWriter();
  MailBundleWriter(const MailBundleWriter&) = delete;
  MailBundleWriter& operator=(const MailBundleWriter&) = delete;

  // Appends the message; false when it could not be written (then nothing more is taken).
  [[nodiscard]] bool Add(const MailMessage& m);
  int32_t ItemCount() const { return count_; }
  // Ends the file and puts it in place (onlyIfAbsent: only while no file of that name
  // exists). True on success.
  [[nodiscard]] bool Commit(bool onlyIfAbsent);
  const std::string& LastErrorReport() const { return lastError_; }

 private:
  [[nodiscard]] bool Write(std::string_view bytes);
  std::string path_, tmp_;
  int fd_ = -1;
  bool failed_ = false;
  int32_t count_ = 0;
  std::string lastError_;
};

}  // namespace vt
