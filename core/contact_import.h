// Contact import from a file the user exported from another address book: a vCard file
// (versions 2.1 to 4.0) or the comma-separated contacts export with the columns "File As"
// (or "First Name" and "Last Name"), "Company" and "E-mail Address". The file is read
// whole; a malformed card line or CSV record is skipped and counted, never ends the read.
// A quoted CSV field may run over lines; a stray quote that would take the lines after it
// into one record loses only the lines that are no record of their own, each counted.
// Text is UTF-8, UTF-16 with a byte-order mark, or else read as Windows-1252. Names and
// companies keep no control character. An address is one address: it loses the blanks and
// the angle brackets around it, and an entry whose address field holds anything else (a
// list, a name, empty brackets, no "@", a blank, a line break or another control character)
// is skipped and counted. An entry with a blank address field has no address.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/contact.h"

namespace vt {

class MainWindow;

// One item of the file, as the import maps it.
struct ImportedContact {
  std::string FileAs;         // vCard FN (else N); CSV "File As", else first and last name
  std::string CompanyName;    // vCard ORG (its first part); CSV "Company"
  std::string Email1Address;  // the first EMAIL; CSV "E-mail Address"
};

// The items of a file, their texts packed one after another in one buffer: a file of half a
// million rows takes little more than its text (an item is made when it is asked for).
class ImportedContacts {
 public:
  std::size_t size() const { return ends_.size() / 3; }
  bool empty() const { return ends_.empty(); }
  ImportedContact operator[](std::size_t i) const;
  void push_back(const ImportedContact& item);
  // Room for that many items and text bytes (taken from the memory only as it is used).
  void reserve(std::size_t items, std::size_t textBytes);

 private:
  std::string texts_;
  std::vector<std::uint32_t> ends_;  // each item's FileAs, CompanyName, Email1Address end
};

struct ContactFile {
  bool ok = false;    // the file was read and has the form of a vCard or CSV export
  std::string error;  // why not, when ok is false
  std::string form;   // what it was read as: "vCard" or "CSV"
  ImportedContacts items;
  int32_t skipped = 0;  // malformed lines (vCard) or records (CSV), and bad addresses, left out
};

// The parsers, on the file's bytes.
ContactFile ParseVCards(std::string_view bytes);
ContactFile ParseContactsCsv(std::string_view bytes);
// The largest contacts file read: far more than any address book's export (a few hundred
// thousand contacts), and small enough that a read never takes more than a few hundred MB.
constexpr std::uint64_t kMaxContactsFileBytes = 32u << 20;
// The most rows (vCards) a contacts file may hold, each a contact or a repeat of an address:
// the client starts, idles and ends within its figures on about this many contacts (a file of
// short rows under kMaxContactsFileBytes holds millions).
constexpr std::size_t kMaxContactsInFile = 500000;
// The most contacts the address book takes by import, all mailboxes together (so repeated
// imports cannot grow it past what one file may bring): an import stops once it holds so
// many. kMaxContactsInFile in the program; tests lower it.
extern std::size_t gMaxImportedContacts;

// Reads the file and picks the parser by its content (a file that begins with
// "BEGIN:VCARD" is a vCard file, anything else is taken as CSV). A file larger than
// kMaxContactsFileBytes is refused unread, its error naming the limit, and so is anything
// but a regular file (a pipe is never waited on); a file of more than kMaxContactsInFile
// rows (vCards) is refused once read, its error naming its count and the limit. `stop`, when
// given, ends the reading.
ContactFile ReadContactsFile(const std::string& path, const std::atomic<bool>* stop = nullptr);

// A name or company as a contact keeps it: every CR removed, every LF written " - ".
std::string ImportFlattenLines(std::string_view text);

// One import into the mailbox of the main window's selected tree node. The target is taken
// once, and each address is looked up in the contacts' table by address, so every item costs
// the same however many contacts there are.
class ContactImport {
 public:
  explicit ContactImport(MainWindow& w);
  // Imports one item: skipped (false) when the mailbox has a contact with the address
  // (trimmed, any case; an empty address never matches) or no tree node is selected; else a
  // new contact filed in the selected folder (the mailbox root for a mailbox node) is added.
  bool OutlookImportContact(const ImportedContact& item);

 private:
  std::string account_, folder_;
  bool selected_;
};

}  // namespace vt
