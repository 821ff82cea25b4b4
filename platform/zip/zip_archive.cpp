#include "platform/zip/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/file_system.h"

namespace vt {

namespace {

// Owning holders for libzip objects, freed with the library's own function on every way
// out. libzip's rule: a source handed successfully to zip_open_from_source or
// zip_file_add belongs to the archive from then on (release the holder); after a failed
// hand-over it is still ours. An archive that zip_close wrote is gone (release the
// holder); one it failed to write is still open and is discarded.
template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* p) const {
    if (p) Free(p);
  }
};
using ArchivePtr = std::unique_ptr<zip_t, FreeWith<zip_discard>>;
using SourcePtr = std::unique_ptr<zip_source_t, FreeWith<zip_source_free>>;
using EntryPtr = std::unique_ptr<zip_file_t, FreeWith<zip_fclose>>;

// A libzip error record, finished on every way out.
struct ZipError {
  zip_error_t e;
  ZipError() { zip_error_init(&e); }
  explicit ZipError(int code) { zip_error_init_with_code(&e, code); }
  ~ZipError() { zip_error_fini(&e); }
  ZipError(const ZipError&) = delete;
  ZipError& operator=(const ZipError&) = delete;
};

// Closes the archive, writing it; false (the archive still open in za) on failure.
bool CloseArchive(ArchivePtr& za) {
  if (zip_close(za.get()) != 0) return false;
  (void)za.release();  // zip_close freed it
  return true;
}

// The whole content of a source, read from its start.
bool ReadSource(zip_source_t* src, std::string& out) {
  if (zip_source_open(src) != 0) return false;
  bool ok = zip_source_seek(src, 0, SEEK_END) == 0;
  const zip_int64_t size = ok ? zip_source_tell(src) : -1;
  ok = ok && size >= 0 && zip_source_seek(src, 0, SEEK_SET) == 0;
  if (ok) {
    out.resize(static_cast<std::size_t>(size));
    ok = zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size)) == size;
  }
  zip_source_close(src);
  return ok;
}

}  // namespace

ZipResult ReadZip(std::string_view archive, const ZipBudget& budget, uint64_t& bytesUsed, std::vector<ZipEntry>& out) {
  out.clear();
  if (archive.size() < 22) return ZipResult::NotAZip;  // smaller than an end record
  ZipError err;
  SourcePtr src(zip_source_buffer_create(archive.data(), archive.size(), 0, &err.e));
  if (!src) return ZipResult::Failed;
  ArchivePtr za(zip_open_from_source(src.get(), ZIP_RDONLY | ZIP_CHECKCONS, &err.e));
  if (!za) return zip_error_code_zip(&err.e) == ZIP_ER_NOZIP ? ZipResult::NotAZip : ZipResult::Damaged;
  (void)src.release();  // the archive's now
  zip_int64_t n = zip_get_num_entries(za.get(), 0);
  if (n < 0) return ZipResult::Damaged;
  if (static_cast<uint64_t>(n) > budget.maxEntries) return ZipResult::OverBudget;
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0) return ZipResult::Damaged;
    std::string name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
    if (!name.empty() && (name.back() == '/' || name.back() == '\\')) continue;  // a folder
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) return ZipResult::Damaged;
    uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    if (declared > budget.maxTotalBytes || bytesUsed + declared > budget.maxTotalBytes) return ZipResult::OverBudget;
    EntryPtr f(zip_fopen_index(za.get(), static_cast<zip_uint64_t>(i), 0));
    if (!f) return ZipResult::Damaged;
    ZipEntry e;
    e.name = name;
    e.data.reserve(static_cast<std::size_t>(declared));
    char buf[65536];
    for (;;) {
      zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
      if (got < 0) return ZipResult::Damaged;
      if (got == 0) break;
      // The declared size is not trusted: the bytes really unpacked are counted.
      bytesUsed += static_cast<uint64_t>(got);
      if (bytesUsed > budget.maxTotalBytes) return ZipResult::OverBudget;
      e.data.append(buf, static_cast<std::size_t>(got));
    }
    out.push_back(std::move(e));
  }
  return ZipResult::Ok;
}

bool WriteZip(const std::vector<ZipEntry>& entries, std::string& archive) {
  archive.clear();
  ZipError err;
  SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &err.e));
  if (!buffer) return false;
  ArchivePtr za(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &err.e));
  if (!za) return false;
  // The archive took one reference to the buffer; ours keeps it past zip_close, which
  // writes the archive into it.
  zip_source_keep(buffer.get());
  for (const auto& e : entries) {
    SourcePtr s(zip_source_buffer(za.get(), e.data.data(), e.data.size(), 0));
    if (!s) return false;
    const zip_int64_t idx = zip_file_add(za.get(), e.name.c_str(), s.get(), ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) return false;
    (void)s.release();  // the archive's now
    // Plain files, never executable.
    zip_file_set_external_attributes(za.get(), static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, 0100644u << 16);
  }
  if (!CloseArchive(za)) return false;
  if (ReadSource(buffer.get(), archive)) return true;
  archive.clear();
  return false;
}

}  // namespace vt

// ---------------------------------------------------------------- archives on disk

namespace vt {

namespace {
std::string ErrorText(zip_t* za) {
  const char* s = za ? zip_strerror(za) : nullptr;
  return s ? s : "unknown zip error";
}
std::string ErrorText(zip_error_t* err) {
  const char* s = zip_error_strerror(err);
  return s ? s : "unknown zip error";
}
}  // namespace

namespace {

// A file put into an archive as libzip asks for it: opened by our own helper (never through
// a link, never waiting on a pipe, only a regular file of this user) when libzip opens the
// source, closed when it closes it, so one file is open at a time however many there are.
struct OwnFileSource {
  std::string path;
  int fd = -1;
  zip_error_t error;
  explicit OwnFileSource(std::string p) : path(std::move(p)) { zip_error_init(&error); }
  ~OwnFileSource() {
    if (fd >= 0) ::close(fd);
    zip_error_fini(&error);
  }
  OwnFileSource(const OwnFileSource&) = delete;
  OwnFileSource& operator=(const OwnFileSource&) = delete;

  // -1 (the error set) when the file cannot be opened.
  int Open() {
    const int opened = modTools::OpenOwnFileToRead(path);
    if (opened < 0) zip_error_set(&error, ZIP_ER_OPEN, errno ? errno : EINVAL);
    return opened;
  }
};

zip_int64_t OwnFileCallback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* src = static_cast<OwnFileSource*>(user);
  switch (cmd) {
    case ZIP_SOURCE_OPEN:
      if (src->fd < 0) src->fd = src->Open();
      return src->fd < 0 ? -1 : 0;
    case ZIP_SOURCE_READ: {
      for (;;) {
        const ssize_t n = ::read(src->fd, data, len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) zip_error_set(&src->error, ZIP_ER_READ, errno);
        return n;
      }
    }
    case ZIP_SOURCE_CLOSE:
      if (src->fd >= 0) ::close(src->fd);
      src->fd = -1;
      return 0;
    case ZIP_SOURCE_STAT: {
      if (len < sizeof(zip_stat_t)) {
        zip_error_set(&src->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      // The size and time of the file as our helper opens it, without keeping it open.
      const int fd = src->fd >= 0 ? src->fd : src->Open();
      if (fd < 0) return -1;
      struct stat st {};
      const bool ok = ::fstat(fd, &st) == 0;
      if (fd != src->fd) ::close(fd);
      if (!ok) {
        zip_error_set(&src->error, ZIP_ER_READ, errno);
        return -1;
      }
      auto* out = static_cast<zip_stat_t*>(data);
      zip_stat_init(out);
      out->size = static_cast<zip_uint64_t>(st.st_size);
      out->mtime = st.st_mtime;
      out->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&src->error, data, len);
    case ZIP_SOURCE_FREE: delete src; return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&src->error, ZIP_ER_OPNOTSUPP, 0); return -1;
  }
}

// The source of one file of ours; null (nothing kept) when libzip cannot make it.
zip_source_t* OwnFile(zip_t* za, const std::string& path) {
  auto* user = new OwnFileSource(path);
  zip_source_t* src = zip_source_function(za, OwnFileCallback, user);
  if (!src) delete user;
  return src;
}

// An archive on disk, opened for reading by our own helper (a regular file, never waited on;
// a link is followed: the archive is the user's choice) and handed to libzip as a stream.
// Null with code (libzip's) and error set when it cannot be opened or is no archive.
zip_t* OpenArchiveToRead(const std::string& archivePath, int& code, std::string& error) {
  code = 0;
  errno = 0;
  const int fd = modTools::OpenFileToRead(archivePath);
  std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
  if (!file) {
    const int err = errno ? errno : EINVAL;
    if (fd >= 0) ::close(fd);
    code = err == ENOENT ? ZIP_ER_NOENT : ZIP_ER_OPEN;
    error = err == EINVAL ? std::string(modTools::kNotAFileText) : std::string(std::strerror(err));
    return nullptr;
  }
  ZipError err;
  SourcePtr src(zip_source_filep_create(file, 0, -1, &err.e));  // closes the stream when freed
  if (!src) {
    std::fclose(file);
    code = zip_error_code_zip(&err.e);
    error = ErrorText(&err.e);
    return nullptr;
  }
  zip_t* za = zip_open_from_source(src.get(), ZIP_RDONLY | ZIP_CHECKCONS, &err.e);
  if (!za) {
    code = zip_error_code_zip(&err.e);
    error = ErrorText(&err.e);
    return nullptr;
  }
  (void)src.release();  // the archive's now
  return za;
}

}  // namespace

bool WriteZipFromFiles(const std::vector<ZipFileSource>& files, const std::string& archivePath, std::string& error,
                       const ZipWriteWatch& watch) {
  error.clear();
  int code = 0;
  // libzip writes the archive under a new temporary name of its own beside it (made with
  // O_EXCL) and renames that into place: no file at the name is opened or written through.
  ArchivePtr za(zip_open(archivePath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));  // raw open: a new file, renamed
  if (!za) {
    ZipError err(code);
    error = archivePath + ": " + ErrorText(&err.e);
    return false;
  }
  // The archive is written at its close, to a temporary file renamed into place at the end;
  // a stop asked for meanwhile drops that file.
  void* state = const_cast<ZipWriteWatch*>(&watch);
  if (watch.progress)
    zip_register_progress_callback_with_state(
        za.get(), 0.001, [](zip_t*, double share, void* w) { static_cast<const ZipWriteWatch*>(w)->progress(share); },
        nullptr, state);
  auto stopped = [&watch] { return watch.stop && watch.stop->load(); };
  if (watch.stop)
    zip_register_cancel_callback_with_state(
        za.get(), [](zip_t*, void* w) { return static_cast<const ZipWriteWatch*>(w)->stop->load() ? 1 : 0; }, nullptr,
        state);
  for (const ZipFileSource& f : files) {
    if (stopped()) {
      error = kZipStopped;
      return false;
    }
    SourcePtr s(OwnFile(za.get(), f.path));
    if (!s) {
      error = f.path + ": " + ErrorText(za.get());
      return false;
    }
    const zip_int64_t idx = zip_file_add(za.get(), f.name.c_str(), s.get(), ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
      error = f.name + ": " + ErrorText(za.get());
      return false;
    }
    (void)s.release();  // the archive's now
    zip_file_set_external_attributes(za.get(), static_cast<zip_uint64_t>(idx), 0, ZIP_OPSYS_UNIX, 0100600u << 16);
  }
  if (!CloseArchive(za)) {
    error = stopped() ? kZipStopped : ErrorText(za.get());
    return false;
  }
  ::chmod(archivePath.c_str(), 0600);
  return true;
}

ZipResult ListZipFile(const std::string& archivePath, std::vector<ZipListing>& out, std::string& error,
                      uint64_t maxEntries) {
  out.clear();
  error.clear();
  int code = 0;
  ArchivePtr za(OpenArchiveToRead(archivePath, code, error));
  if (!za) {
    if (code == ZIP_ER_NOZIP) return ZipResult::NotAZip;
    if (code == ZIP_ER_OPEN || code == ZIP_ER_NOENT || code == ZIP_ER_READ) return ZipResult::Failed;
    return ZipResult::Damaged;
  }
  const zip_int64_t n = zip_get_num_entries(za.get(), 0);
  if (n < 0) return ZipResult::Damaged;
  if (static_cast<uint64_t>(n) > maxEntries) {
    error = std::to_string(n) + " entries";
    return ZipResult::OverBudget;
  }
  out.reserve(static_cast<std::size_t>(n));
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !st.name) {
      error = ErrorText(za.get());
      return ZipResult::Damaged;
    }
    ZipListing e;
    e.name = st.name;
    e.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    e.folder = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
    e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za.get(), static_cast<zip_uint64_t>(i), 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX)
      e.link = ((attributes >> 16) & S_IFMT) == S_IFLNK;
    out.push_back(std::move(e));
  }
  return ZipResult::Ok;
}

bool ExtractZipFile(const std::string& archivePath,
                    const std::function<std::string(uint64_t index, const ZipListing&)>& targetFor,
                    std::string& error) {
  std::vector<ZipListing> listing;
  if (ListZipFile(archivePath, listing, error) != ZipResult::Ok) return false;
  int code = 0;
  ArchivePtr za(OpenArchiveToRead(archivePath, code, error));
  if (!za) {
    error = archivePath + ": cannot be opened";
    return false;
  }
  for (std::size_t i = 0; i < listing.size(); ++i) {
    const ZipListing& e = listing[i];
    if (e.folder) continue;
    const std::string target = targetFor(i, e);
    if (target.empty()) continue;
    if (e.encrypted || e.link) {
      error = e.name + ": not a plain file";
      return false;
    }
    EntryPtr f(zip_fopen_index(za.get(), i, 0));
    if (!f) {
      error = e.name + ": " + ErrorText(za.get());
      return false;
    }
    int fd = modTools::OpenOwnFileToWrite(target, O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0) {
      error = target + ": cannot be created";
      return false;
    }
    uint64_t total = 0;
    bool ok = true;
    char buf[65536];
    for (;;) {
      const zip_int64_t got = zip_fread(f.get(), buf, sizeof buf);
      if (got < 0) {  // a damaged entry or a wrong checksum
        error = e.name + ": " + (zip_file_strerror(f.get()) ? zip_file_strerror(f.get()) : "cannot be read");
        ok = false;
        break;
      }
      if (got == 0) break;
      total += static_cast<uint64_t>(got);
      if (total > e.size) {
        error = e.name + ": larger than its entry says";
        ok = false;
        break;
      }
      if (!modTools::WriteAllBytes(fd, std::string_view(buf, static_cast<std::size_t>(got)))) {
        error = target + ": cannot be written";
        ok = false;
        break;
      }
    }
    if (ok && total != e.size) {
      error = e.name + ": shorter than its entry says";
      ok = false;
    }
    if (::close(fd) != 0 && ok) {
      error = target + ": cannot be written";
      ok = false;
    }
    if (!ok) {
      ::unlink(target.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace vt
