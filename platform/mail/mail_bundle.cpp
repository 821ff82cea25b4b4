#include "platform/mail/mail_bundle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/paths.h"
#include "platform/mail/mail_internal.h"

namespace vt {

MailMessage MailBundle::MessageAt(int32_t i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= messages_.size()) return MailMessage();
  return messages_[static_cast<std::size_t>(i)];
}

std::string MailBundle::ToXml() const { return MailCodec::BundleToXml(messages_); }

int MailBundle::WriteXmlFile(const std::string& path, bool onlyIfAbsent) const {
  if (!modTools::AtomicWriteFile(path, ToXml(), onlyIfAbsent)) {
    lastError_ = (onlyIfAbsent && modTools::FileExists(path) ? "File exists: " : "Cannot write file: ") + path;
    return 0;
  }
  lastError_.clear();
  return 1;
}

std::optional<MailBundle> MailBundle::FromXml(std::string_view xml, std::string* error) {
  MailBundle b;
  std::string err;
  if (!MailCodec::XmlToMessages(xml, b.messages_, err)) {
    if (error) *error = err;
    return std::nullopt;
  }
  return b;
}

int MailBundle::LoadXmlFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    lastError_ = "File not found: " + path;
    return 0;
  }
  if (static_cast<uint64_t>(st.st_size) > MaxFileBytes) {
    lastError_ = "File too large: " + path;
    return 0;
  }
  std::string bytes;
  if (!modTools::ReadAllBytes(path, bytes, MaxFileBytes)) {
    lastError_ = "Cannot read file: " + path;
    return 0;
  }
  std::vector<MailMessage> ms;
  std::string err;
  if (!MailCodec::XmlToMessagesInPlace(bytes, ms, err)) {
    lastError_ = path + ": " + err;
    return 0;
  }
  messages_ = std::move(ms);
  lastError_.clear();
  return 1;
}

MailBundleReader::MailBundleReader(const std::string& path) : path_(path) {
  struct stat st {};
  fd_ = modTools::OpenOwnFileToRead(path);
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Fail("File not found: " + path);
    return;
  }
  if (static_cast<uint64_t>(st.st_size) > MailBundle::MaxFileBytes) {
    Fail("File too large: " + path);
    return;
  }
  left_ = static_cast<uint64_t>(st.st_size);
}

MailBundleReader::~MailBundleReader() {
  if (fd_ >= 0) ::close(fd_);
}

MailBundleReader::Step MailBundleReader::Fail(const std::string& why) {
  lastError_ = why;
  ended_ = true;
  end_ = Step::Damaged;
  std::string().swap(buf_);
  return end_;
}

bool MailBundleReader::More(std::size_t& base) {
  if (left_ == 0 || fd_ < 0) return false;
  const std::size_t floor = std::min(mark_, pos_);
  if (floor >= (64u << 10)) {
    buf_.erase(0, floor);
    pos_ -= floor;
    if (mark_ != kNone) mark_ -= floor;
    base -= floor;
  }
  const std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(left_, 1u << 20));
  // A large message gets room for the rest of the file at once (pages are only taken as
  // they are filled), instead of doubling with a copy each time.
  if (buf_.size() + chunk > buf_.capacity() && buf_.size() >= (4u << 20))
    buf_.reserve(buf_.size() + static_cast<std::size_t>(left_));
  const std::size_t old = buf_.size();
  buf_.resize(old + chunk);
  ssize_t n;
  do {
    n = ::read(fd_, buf_.data() + old, chunk);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    buf_.resize(old);
    left_ = 0;
    return false;
  }
  buf_.resize(old + static_cast<std::size_t>(n));
  left_ -= static_cast<uint64_t>(n);
  return true;
}

// The structure is followed tag by tag: processing instructions, comments, CDATA sections
// and the document type are passed over; text between tags is never looked into (its
// markup characters are escaped). A message is an <email> element that is the root or a
// child of the root <bundle>.
MailBundleReader::Step MailBundleReader::NextText(std::string& xml) {
  xml.clear();
  if (ended_) return end_;
  auto find = [&](std::size_t& at, std::string_view what) {
    while (true) {
      std::size_t hit = buf_.find(what, at);
      if (hit != std::string::npos) {
        at = hit;
        return true;
      }
      std::size_t from = buf_.size() >= what.size() ? buf_.size() - what.size() + 1 : 0;
      at = std::max(at, from);
      if (!More(at)) return false;
    }
  };
  auto need = [&](std::size_t& at, std::size_t n) {
    while (buf_.size() < at + n)
      if (!More(at)) return false;
    return true;
  };
  while (true) {
    std::size_t t = pos_;
    if (!find(t, "<")) {
      if (rootSeen_ && depth_ == 0) {
        ended_ = true;
        return end_;
      }
      return Fail(rootSeen_ ? path_ + ": the file ends inside an element"
                            : path_ + ": not a well-formed XML file (the file holds no XML element)");
    }
    if (depth_ == 0 && buf_.find_first_not_of(" \t\r\n\xEF\xBB\xBF", pos_) < t)
      return Fail(path_ + ": not a well-formed XML file (text outside the root element)");
    // The cursor stays on the tag's '<' while it is read (the buffer may move under it).
    pos_ = t;
    need(t, 9);
    std::string_view head = std::string_view(buf_).substr(pos_, 9);
    auto skipTo = [&](std::size_t from, std::string_view end) {
      std::size_t at = pos_ + from;
      if (!find(at, end)) return false;
      pos_ = at + end.size();
      return true;
    };
    if (head.substr(0, 2) == "<?") {
      if (!skipTo(2, "?>")) return Fail(path_ + ": an unclosed processing instruction");
      continue;
    }
    if (head.substr(0, 4) == "<!--") {
      if (!skipTo(4, "-->")) return Fail(path_ + ": an unclosed comment");
      continue;
    }
    if (head == "<![CDATA[") {
      if (depth_ == 0) return Fail(path_ + ": text outside the root element");
      if (!skipTo(9, "]]>")) return Fail(path_ + ": an unclosed CDATA section");
      continue;
    }
    if (head.substr(0, 2) == "<!") {
      if (rootSeen_) return Fail(path_ + ": a document type inside the document");
      // <!DOCTYPE ...>, with an internal subset in brackets.
      std::size_t at = pos_ + 2;
      int brackets = 0;
      while (true) {
        if (!need(at, 1)) return Fail(path_ + ": an unclosed document type");
        char c = buf_[at];
        if (c == '[') ++brackets;
        if (c == ']') --brackets;
        if (c == '>' && brackets <= 0) break;
        ++at;
      }
      pos_ = at + 1;
      continue;
    }
    // A start or end tag: its name, then on to its '>' (attribute values may hold one).
    const bool closing = head.size() > 1 && head[1] == '/';
    const std::size_t nameOffset = closing ? 2 : 1;
    std::size_t at = pos_ + nameOffset;
    while (need(at, 1) && buf_[at] != '>' && buf_[at] != '/' && buf_[at] != ' ' && buf_[at] != '\t' &&
           buf_[at] != '\r' && buf_[at] != '\n')
      ++at;
    const std::string name = buf_.substr(pos_ + nameOffset, at - (pos_ + nameOffset));
    if (name.empty()) return Fail(path_ + ": not a well-formed XML file (a tag without a name)");
    char quote = 0;
    while (true) {
      if (!need(at, 1)) return Fail(path_ + ": the file ends inside a tag");
      char c = buf_[at];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
      ++at;
    }
    const std::size_t t0 = pos_;  // nothing more is read before the next tag
    const bool selfClosing = !closing && buf_[at - 1] == '/';
    pos_ = at + 1;
    if (closing) {
      if (open_.empty() || open_.back() != name)
        return Fail(path_ + ": an end tag without its start (</" + name + ">)");
      open_.pop_back();
      --depth_;
      if (mark_ != kNone && depth_ == markDepth_) {
        const std::size_t from = mark_;
        mark_ = kNone;
        if (pos_ - from > (1u << 20)) {
          // A large message: its text leaves with the buffer, which keeps only what follows.
          std::string rest = buf_.substr(pos_);
          buf_.resize(pos_);
          buf_.erase(0, from);
          xml = std::move(buf_);
          buf_ = std::move(rest);
          pos_ = 0;
        } else {
          xml.assign(buf_, from, pos_ - from);
        }
        if (single_) ended_ = true;
        return Step::Message;
      }
      if (depth_ == 0) {
        ended_ = true;
        return end_;
      }
      continue;
    }
    if (depth_ == 0) {
      if (rootSeen_) return Fail(path_ + ": a second root element");
      rootSeen_ = true;
      if (name == "email") {
        single_ = true;
      } else if (name != "bundle") {
        return Fail(path_ + ": not a message or bundle file (root <" + name + ">)");
      }
    }
    const bool message = name == "email" && (single_ ? depth_ == 0 : depth_ == 1);
    if (message) {
      mark_ = t0;
      markDepth_ = depth_;
    }
    if (!selfClosing) {
      ++depth_;
      open_.push_back(name);
    } else if (message) {
      mark_ = kNone;
      xml.assign(buf_, t0, pos_ - t0);
      if (single_) ended_ = true;
      return Step::Message;
    } else if (depth_ == 0) {
      ended_ = true;
      return end_;
    }
  }
}

MailBundleReader::Step MailBundleReader::Parse(std::string& xml, MailMessage& m, std::string& error) {
  std::vector<MailMessage> ms;
  const bool ok = MailCodec::XmlToMessagesInPlace(xml, ms, error);
  // The text's memory goes now (assigning an empty string would keep it).
  std::string().swap(xml);
  if (!ok || ms.size() != 1) {
    if (ok) error = "no message";
    return Step::Damaged;
  }
  m = std::move(ms.front());
  return Step::Message;
}

MailBundleReader::Step MailBundleReader::Next(MailMessage& m) {
  std::string xml;
  Step s = NextText(xml);
  if (s != Step::Message) return s;
  std::string error;
  if (Parse(xml, m, error) != Step::Message) return Fail(path_ + ": " + error);
  return Step::Message;
}

MailBundleWriter::MailBundleWriter(std::string path) : path_(std::move(path)) {
  size_t slash = path_.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  static std::mt19937_64 rng{std::random_device{}()};
  char buf[32];
  std::snprintf(buf, sizeof buf, ".%016llx.part", static_cast<unsigned long long>(rng()));
  tmp_ = folder + "/" + buf;
  fd_ = modTools::OpenOwnFileToWrite(tmp_, O_WRONLY | O_CREAT | O_EXCL);
  if (fd_ < 0) {
    failed_ = true;
    lastError_ = "Cannot write file: " + path_;
    return;
  }
  (void)Write(MailCodec::BundleHead());  // a failure is kept: Add and Commit then fail
}

MailBundleWriter::~MailBundleWriter() {
  if (fd_ >= 0) {
    ::close(fd_);
    ::unlink(tmp_.c_str());
  }
}

bool MailBundleWriter::Write(std::string_view bytes) {
  if (failed_) return false;
  if (!modTools::WriteAllBytes(fd_, bytes)) {
    failed_ = true;
    lastError_ = "Cannot write file: " + path_;
    return false;
  }
  return true;
}

bool MailBundleWriter::Add(const MailMessage& m) {
  if (failed_) return false;
  // Streamed to the file: a large message is never held a second time as its text.
  if (!MailCodec::WriteBundleEntry(m, [this](std::string_view bytes) { return Write(bytes); })) return false;
  ++count_;
  return true;
}

bool MailBundleWriter::Commit(bool onlyIfAbsent) {
  if (failed_ || fd_ < 0) return false;
  bool ok = Write(MailCodec::BundleTail()) && ::fsync(fd_) == 0;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  if (ok) {
    if (onlyIfAbsent) {
      // What is not a file at one of our names in the data folder (a pipe, a link) would hold
      // the name for good: it goes aside. link() never replaces a file: the reader sees no
      // file or a whole one.
      (void)MoveAsideUnlessFileAt(path_);
      ok = ::link(tmp_.c_str(), path_.c_str()) == 0;
    } else {
      ok = ::rename(tmp_.c_str(), path_.c_str()) == 0;
    }
  }
  ::unlink(tmp_.c_str());
  if (!ok) {
    failed_ = true;
    lastError_ = (onlyIfAbsent && ::access(path_.c_str(), F_OK) == 0 ? "File exists: " : "Cannot write file: ") + path_;
    return false;
  }
  size_t slash = path_.rfind('/');
  std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // raw open: a folder, to flush it
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

}  // namespace vt
