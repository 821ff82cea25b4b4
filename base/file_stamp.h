// What tells that a file (or folder) changed: its device, inode, size, modification time and
// change time (with nanoseconds). The change time is set by the system at every write and
// cannot be put back by a tool, as the modification time can; a file written under a new
// name and renamed into place is another inode.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace vt {

struct FileStamp {
  bool present = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modified = 0, modifiedNs = 0;
  long long changed = 0, changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of what the path names now (a link is followed); not present when nothing is.
inline FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true,
          st.st_dev,
          st.st_ino,
          st.st_size,
          st.st_mtim.tv_sec,
          st.st_mtim.tv_nsec,
          st.st_ctim.tv_sec,
          st.st_ctim.tv_nsec};
}

}  // namespace vt
