// Small helpers shared by the letter, mail, quarantine and note records: character-wise
// cutting and padding of texts for sort keys, and deletion of a record's own files.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/store_file.h"

namespace vt {

// Number of characters of a UTF-8 text.
std::size_t CharCount(std::string_view s);
// The first n characters of a UTF-8 text (the whole text when shorter).
std::string LeftChars(std::string_view s, std::size_t n);
// A subject of 256 characters or more becomes its first 252 characters and "...".
std::string CutSubject(std::string_view s);
// Exactly 64 characters: cut, or filled with blanks on the right.
std::string Fixed64(std::string_view s);
// Lower case of the text (ASCII letters; other characters unchanged).
std::string LowerText(std::string_view s);
// A list row's sort text for the sort column (1 flag, 2 paperclip, 3 subject, 4 address,
// 5 date; any other: the prefix alone): the prefix, then the flag or paperclip mark ("0"
// when set), the 64-character lower-case subject or address, the sort date and the
// lower-case subject. Written over out, whose room is used again: a sort makes one for
// every row.
void SortText(std::string& out, int16_t column, char prefix, bool marked, std::string_view date,
              std::string_view subject, std::string_view address);
class clsMail;
class clsLetter;
// The record's sort text (its GetSortString) written over out.
void WriteSortString(const clsMail& mail, std::string& out);
void WriteSortString(const clsLetter& letter, std::string& out);

// Deletes a record's own file of the data folder by its bare name ("Mail<key>.xml").
// A name that is empty or names a folder ("/", "\", "..") is refused; the name is never
// a pattern. A missing file is no failure. True when no such file remains.
bool DeleteDataFile(const std::string& name);
// Deletes a file the program wrote into the data folder, given by its full path
// (attachment copies, extracted pictures). A path that does not lie inside the data
// folder is left alone (false). Never a pattern; a missing file is no failure.
bool DeleteOwnFile(const std::string& fullPath);
// The files of a record deleted for good (a mail's message file and pictures, a letter's
// file and attachments) stay on disk until the stores that stop naming them are saved: these
// two keep the path (refused as their namesakes above refuse it), and the next whole save of
// the stores deletes every path kept (DeleteFilesAfterSave). A kill before that save finds
// the saved stores and every file they name, and no receipt letter that a removal made is
// lost: the mail that owed it is still listed, owing it, with its file. Reading the stores
// anew forgets the paths (ForgetFilesAfterSave): the files read then name them again.
void DeleteDataFileAfterSave(const std::string& name);
void DeleteOwnFileAfterSave(const std::string& fullPath);
// True while the data folder's file of this bare name waits for the save to go: no listing
// of the folder takes it for a file that no record names.
bool WaitsForSave(const std::string& name);
// The bare names of the data folder's files that wait for the save.
std::vector<std::string> DataFilesAfterSave();
// After a whole save: every file kept until now goes (DeleteFilesAfterSave), or is marked as
// free to go (MarkFilesSaved) for DeleteSomeSavedFiles to delete `most` at a time, in the
// slices of a long command (true while some are left).
void DeleteFilesAfterSave();
void MarkFilesSaved();
bool DeleteSomeSavedFiles(std::size_t most);
void ForgetFilesAfterSave();
// True when the path names a regular file (not a link) directly inside the data
// folder's "Attachments/": the only files a letter may embed.
bool IsOwnAttachmentFile(const std::string& fullPath);
// A full path the program recorded for one of its files in the data folder's Attachments/
// (a mail's picture, a letter's attachment), read in the data folder in use: a path inside
// gDataPath stays as written; one that lies elsewhere and ends in "Attachments/<name>" (the
// folder was copied, restored or opened at another path since) names that file in this
// data folder's Attachments/. Any other path stays as written, so nothing outside the data
// folder is reached through it.
std::string AttachmentHere(std::string_view recorded);
// The same for a list of recorded files: each entry that names a file of another place
// is replaced by one that names it here.
template <class Files>
void PlaceAttachmentsHere(Files& files) {
  for (int32_t i = 1; i <= files.count(); ++i) {
    auto f = files.Item(i);
    if (!f) continue;
    std::string here = AttachmentHere(f->filePath);
    if (here == f->filePath) continue;
    auto placed = std::make_shared<clsFile>(*f);
    placed->filePath = std::move(here);
    files.Replace(i, std::move(placed));
  }
}

}  // namespace vt
