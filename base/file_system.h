// Files on disk: whether one is there, deleting, reading whole files, writing every byte, sizes.
// Nothing here throws; every helper swallows its failures and returns its neutral value.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace modTools {

// 1 when an ordinary, non-hidden file answers to the path (wildcards * and ? allowed
// in the last component), else 0.
int16_t FileExists(const std::string& path);
// Deletes every ordinary file matching the path or pattern (never folders, never hidden
// files). 1 when any error occurred (nothing to delete counts), else 0.
int16_t DeleteFiles(const std::string& pathOrPattern);
// Deletes exactly this one file; the name is never taken as a pattern. True when it is gone.
bool DeleteFileLiteral(const std::string& path);
// Deletes these files (DeleteFileLiteral), files nobody names any more: a few at once, many
// (the pictures of a page) on a thread of its own, so that the caller never waits on the
// disk for them. A process that ends meanwhile leaves the rest.
void DeleteFilesAway(std::vector<std::string> paths);

// Deletes the regular files directly inside root/rel whose names `which` accepts, never
// through a link: each folder of rel below root is opened without following a link and
// must belong to this user (root itself may be a link, as the user chose it). False when
// rel is not such a folder; nothing is deleted then.
bool DeleteInOwnFolder(const std::string& root, const std::string& rel, const std::function<bool(const char*)>& which);

// Files read whole. Each kind of file a program reads whole has its bound, and a file over
// it is refused unread (errno EFBIG), so whatever stands at one of these names (a 2 GB file)
// never takes the program's memory or time. A refusal is told once for the file as it is:
// on the program's standard error, and to TakeRefusedReads (which the transfer program's
// receive log takes in). The bounds by kind, from the smallest:
// - settings.ini, password.key, mimeapps.list, a restore's journal, a private key's file.
inline constexpr std::size_t kMaxSmallFileBytes = std::size_t{4} << 20;
// - status and log files, the small stores compared by their bytes, help pages, the
//   transfer program's lists (known message ids, the UIDLs of a mailbox).
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{256} << 20;
// - the largest file read whole: a bundle of received mail (message files and stored
//   letters have the message bound, 256 MB; the certificate stores their own).
inline constexpr std::size_t kMaxWholeFileBytes = std::size_t{1} << 30;
// A whole file is read a megabyte at a time; `stop`, when given, is looked at between the
// pieces, and a read it ended fails with errno ECANCELED (the readers of the trust files pass
// ProgramEnding(), so an exit never waits for one).
const std::atomic<bool>* ProgramEnding();
// Sets ProgramEnding(); safe in a signal handler.
void EndProgramReads();
// What was refused for its size since the last call, each as one sentence.
std::vector<std::string> TakeRefusedReads();

// Reads the whole file's bytes, of at most `limit`; false when it cannot be read or is not a
// regular file (a pipe or a device in its place is refused without waiting on it).
[[nodiscard]] bool ReadAllBytes(const std::string& path, std::string& out, std::size_t limit = kMaxWholeFileBytes,
                                const std::atomic<bool>* stop = nullptr);
// Opens a regular file to read it piece by piece: the descriptor, -1 when it cannot be
// opened or is no regular file (a pipe or a device in its place is refused without waiting
// on it; errno then says why).
[[nodiscard]] int OpenFileToRead(const std::string& path);
// Reads a file that something else may have put in the way: never through a link, never
// waiting on a pipe or a device; only a regular file of this user of at most `limit` bytes
// (over it: refused as ReadAllBytes refuses).
[[nodiscard]] bool ReadOwnFile(const std::string& path, std::string& out, std::size_t limit,
                               const std::atomic<bool>* stop = nullptr);
// Opens a file of the programs' own for reading, as ReadOwnFile reads it: never through a
// link, never waiting on a pipe or a device; only a regular file of this user. The
// descriptor (reads block as usual), -1 when it could not be opened.
[[nodiscard]] int OpenOwnFileToRead(const std::string& path);
// Reads a file the user chose (a link is followed: the choice is the user's), never waiting
// on it: a pipe, a device or a folder at the name is refused before anything is read. At
// most `limit` bytes; read in pieces, and `stop` (when given) is looked at between them.
enum class ChosenRead { Read, CannotRead, NotAFile, TooLarge, Stopped };
[[nodiscard]] ChosenRead ReadChosenFile(const std::string& path, std::string& out, std::size_t limit,
                                        const std::atomic<bool>* stop = nullptr);
// What the user is told of a chosen file that is no regular file.
inline constexpr const char* kNotAFileText = "It is not a file but a pipe, a device or a folder, so it is not read.";
// Opens a file that the programs create or rewrite in their own folders for writing, never
// through a link. flags are open(2)'s (O_WRONLY or O_RDWR, with O_CREAT, O_TRUNC or
// O_APPEND as wanted). A symbolic link standing at the name is removed (what it points to
// keeps its bytes) and, with O_CREAT, the file is made anew; anything else there but a
// regular file (a folder, a pipe) is refused without waiting on it. The descriptor, -1 when
// it could not be opened.
[[nodiscard]] int OpenOwnFileToWrite(const std::string& path, int flags);
// The same as a stream: mode "w" empties or makes the file, "a" appends to it or makes it.
// nullptr when it could not be opened.
[[nodiscard]] std::FILE* OpenOwnStreamToWrite(const std::string& path, const char* mode);
// Writes every byte to the open descriptor, again after an interrupted call. False at the
// first failure; how much of the bytes reached the file is then unknown.
[[nodiscard]] bool WriteAllBytes(int fd, std::string_view bytes);
// Reads at most `size` bytes from a descriptor into out, again after an interrupted call;
// out ends up holding what was read before the end of the file or an error.
void ReadUpTo(int fd, std::size_t size, std::string& out);

// Plain text: the file's characters with spaces removed at both ends; "" when missing or
// over the bound.
std::string ReadFile(const std::string& path, std::size_t limit = kMaxTextFileBytes);

// File size with thousands separators; "" when missing.
std::string GetFileSize(const std::string& path);
std::string FormatThousands(int64_t n);

}  // namespace modTools
