/*
 * Cuts, pads and lower-cases UTF-8 texts for sort keys, and controls which files of the data
 * folder may be deleted and when. Paths to delete after a save pass through one shared
 * FilesAfterSave: they wait in order, MarkFilesSaved moves them to saved once the stores are
 * written, and DeleteSomeSavedFiles works through those in slices. The set paths holds both kinds
 * until each file's turn has come, so it answers which files are still waiting. Marking before the
 * stores are on disk would let files go that the saved stores still name.
 */
#include "records/record_text.h"

#include <sys/stat.h>

#include <filesystem>
#include <unordered_set>
#include <vector>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/text.h"

namespace vt {

namespace {
// In UTF-8 the bytes after the first of a character have the form 10xxxxxx, so counting the other
// bytes counts characters.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The lexically normal absolute form of a path, "" when it cannot be made.
std::string Normal(const std::string& p) {
  if (p.empty()) return "";
  std::filesystem::path fp(p);
  // A relative path would depend on the working directory, so it is refused. The normal form is
  // made from the text alone: ".." is folded, but links are not followed.
  if (!fp.is_absolute()) return "";
  return fp.lexically_normal().string();
}

// The data folder's normal form with a trailing "/".
std::string DataRoot() {
  std::string root = Normal(gDataPath);
  if (root.empty()) return "";
  // The slash makes prefix tests end at a folder boundary, so "/data" does not match "/database".
  if (root.back() != '/') root += '/';
  return root;
}
}  // namespace

std::size_t CharCount(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if (!IsContinuation(c)) ++n;
  return n;
}

std::string LeftChars(std::string_view s, std::size_t n) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!IsContinuation(static_cast<unsigned char>(s[i]))) {
      // The cut falls on the first byte of the next character, so no character is split: two
      // characters of "aéb" are the three bytes of "aé".
      if (chars == n) return std::string(s.substr(0, i));
      ++chars;
    }
  }
  return std::string(s);
}

std::string CutSubject(std::string_view s) {
  // A text of 255 characters stays whole; one of 256 or more ends up with 255, the dots included.
  if (CharCount(s) < 256) return std::string(s);
  return LeftChars(s, 252) + "...";
}

std::string Fixed64(std::string_view s) {
  std::size_t n = CharCount(s);
  if (n >= 64) return LeftChars(s, 64);
  return std::string(s) + std::string(64 - n, ' ');
}

std::string LowerText(std::string_view s) { return ToLowerAscii(s); }

namespace {
// Only the appended part is changed, since out already holds the prefix and perhaps more.
void AppendLower(std::string& out, std::string_view s) {
  const std::size_t from = out.size();
  out += s;
  for (std::size_t i = from; i < out.size(); ++i)
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
}

void AppendFixed64Lower(std::string& out, std::string_view s) {
  const std::size_t n = CharCount(s);
  if (n >= 64) return AppendLower(out, LeftChars(s, 64));
  AppendLower(out, s);
  out.append(64 - n, ' ');
}
}  // namespace

// With prefix "A", a set mark, date "D" and subject "Hi", column 1 gives "A0Dhi". Column 3 gives
// "A", "hi" with 62 blanks, then "D"; the subject already leads there and is not repeated.
void SortText(std::string& out, int16_t column, char prefix, bool marked, std::string_view date,
              std::string_view subject, std::string_view address) {
  out.assign(1, prefix);
  if (column < 1 || column > 5) return;
  out.reserve(1 + 64 + date.size() + 1 + subject.size() + (column == 3 ? 0 : 64));
  switch (column) {
    case 1:
    case 2: out += marked ? '0' : '1'; break;
    case 3:
      AppendFixed64Lower(out, subject);
      out += date;
      return;
    case 4: AppendFixed64Lower(out, address); break;
    default: break;
  }
  out += date;
  AppendLower(out, subject);
}

namespace {
// The full paths of the files that go at the next whole save, in the order their records
// left (deleted in that order: the order the files were made in, near each other on disk,
// where a hashed order made the deletion of 30,000 files many times slower on a busy disk).
// `order` waits for a whole save; `saved` (from `next` on) may go, a save having stopped
// naming them.
struct FilesAfterSave {
  std::vector<std::string> order, saved;
  std::size_t next = 0;
  std::unordered_set<std::string> paths;
  void Add(std::string p) {
    // The set decides whether a path is new, so one handed in twice, or already marked as saved,
    // is listed once.
    if (paths.insert(p).second) order.push_back(std::move(p));
  }
  void clear() {
    order.clear();
    saved.clear();
    next = 0;
    paths.clear();
  }
};
FilesAfterSave& AfterSave() {
  // Made on first use, so it does not depend on the order in which globals are set up.
  static FilesAfterSave files;
  return files;
}
struct RegisterAfterSaveReset {
  RegisterAfterSaveReset() {
    RegisterGlobalReset([] { AfterSave().clear(); });
  }
} gRegisterAfterSaveReset;

bool IsBareName(const std::string& name) {
  // A zero character is refused too, because system calls would end the path there.
  return !(name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
           name.find('\\') != std::string::npos || name.find('\0') != std::string::npos);
}

// The path of a file inside the data folder in its normal form, "" for any other.
std::string OwnPath(const std::string& fullPath) {
  std::string root = DataRoot();
  std::string p = Normal(fullPath);
  // Comparing normal forms refuses "/data/../etc/x", which becomes "/etc/x". The size test refuses
  // the data folder itself.
  if (root.empty() || p.size() <= root.size() || p.compare(0, root.size(), root) != 0) return "";
  return p;
}
}  // namespace

bool DeleteDataFile(const std::string& name) {
  // With an empty gDataPath the bare name would be taken relative to the working directory.
  if (!IsBareName(name) || gDataPath.empty()) return false;
  return modTools::DeleteFileLiteral(gDataPath + name);
}

bool DeleteOwnFile(const std::string& fullPath) {
  const std::string p = OwnPath(fullPath);
  return !p.empty() && modTools::DeleteFileLiteral(p);
}

void DeleteDataFileAfterSave(const std::string& name) {
  // The name is joined to gDataPath unchanged, the same spelling WaitsForSave looks up.
  if (IsBareName(name) && !gDataPath.empty()) AfterSave().Add(gDataPath + name);
}

void DeleteOwnFileAfterSave(const std::string& fullPath) {
  if (std::string p = OwnPath(fullPath); !p.empty()) AfterSave().Add(std::move(p));
}

bool WaitsForSave(const std::string& name) {
  return !AfterSave().paths.empty() && AfterSave().paths.count(gDataPath + name);
}

std::vector<std::string> DataFilesAfterSave() {
  std::vector<std::string> names;
  // Covers files waiting for a save and files marked but not yet deleted, in no particular order.
  // Files in subfolders are left out.
  for (const std::string& p : AfterSave().paths)
    if (p.size() > gDataPath.size() && p.compare(0, gDataPath.size(), gDataPath) == 0 &&
        p.find('/', gDataPath.size()) == std::string::npos)
      names.push_back(p.substr(gDataPath.size()));
  return names;
}

void MarkFilesSaved() {
  FilesAfterSave& f = AfterSave();
  // Appended, so files left over from an earlier save keep their place ahead of these.
  f.saved.insert(f.saved.end(), std::make_move_iterator(f.order.begin()), std::make_move_iterator(f.order.end()));
  f.order.clear();
}

bool DeleteSomeSavedFiles(std::size_t most) {
  FilesAfterSave& f = AfterSave();
  // The position lives in next between calls: with five files and most at 2, the calls return
  // true, true and false.
  for (std::size_t n = 0; n < most && f.next < f.saved.size(); ++n, ++f.next) {
    modTools::DeleteFileLiteral(f.saved[f.next]);
    f.paths.erase(f.saved[f.next]);
  }
  if (f.next < f.saved.size()) return true;
  f.saved.clear();
  f.next = 0;
  return false;
}

void DeleteFilesAfterSave() {
  // Without a practical limit the one call empties the list, so its result says nothing.
  MarkFilesSaved();
  (void)DeleteSomeSavedFiles(SIZE_MAX);
}

void ForgetFilesAfterSave() { AfterSave().clear(); }

bool IsOwnAttachmentFile(const std::string& fullPath) {
  std::string root = DataRoot();
  std::string p = Normal(fullPath);
  if (root.empty() || p.empty()) return false;
  std::string folder = root + "Attachments/";
  if (p.size() <= folder.size() || p.compare(0, folder.size(), folder) != 0) return false;
  if (p.find('/', folder.size()) != std::string::npos) return false;  // directly inside
  // lstat looks at a link itself, not its target, so a link is not taken for a regular file.
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // The folder itself must not be a link to somewhere else.
  std::string dir = folder.substr(0, folder.size() - 1);
  // The closing slash was cut off because lstat on a path ending in one would follow a link.
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return true;
}

std::string AttachmentHere(std::string_view recorded) {
  if (gDataPath.empty() || recorded.empty() || recorded.front() != '/') return std::string(recorded);
  std::string_view root = gDataPath;
  if (root.back() == '/') root.remove_suffix(1);
  // The slash after the root must match as well, or "/data2/x" would count as inside "/data".
  if (recorded.size() > root.size() && recorded.substr(0, root.size()) == root && recorded[root.size()] == '/')
    return std::string(recorded);
  constexpr std::string_view kFolder = "/Attachments/";
  const std::size_t slash = recorded.rfind('/');
  // With gDataPath "/new/", "/old/Attachments/a.png" becomes "/new/Attachments/a.png". Only the
  // text is checked; the file need not exist.
  const std::string_view name = recorded.substr(slash + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string_view::npos ||
      slash + 1 < kFolder.size() || recorded.substr(slash + 1 - kFolder.size(), kFolder.size()) != kFolder)
    return std::string(recorded);
  std::string here(root);
  here.append(kFolder).append(name);
  return here;
}

}  // namespace vt
