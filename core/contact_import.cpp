#include "core/contact_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <iterator>

#include "base/file_system.h"
#include "base/keys.h"
#include "base/text.h"
#include "models/main_window.h"
#include "records/globals.h"

namespace vt {

namespace {

std::string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::string out;
  out.reserve(bytes.size());
  auto unit = [&](std::size_t i) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (a << 8 | b) : (b << 8 | a);
  };
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, u >= 0xD800 && u <= 0xDFFF ? char32_t{0xFFFD} : u);
  }
  return out;
}

// The file as UTF-8 text: UTF-16 with its byte-order mark decoded, a UTF-8 mark dropped,
// other bytes read as DecodeText reads them (UTF-8 but for a few bytes stays UTF-8). False, with the reason in `error`,
// for an encoding this does not read.
bool FileText(std::string_view bytes, std::string& text, std::string& error) {
  auto startsWith = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  using namespace std::string_view_literals;
  if (startsWith("\xFF\xFE\0\0"sv) || startsWith("\0\0\xFE\xFF"sv)) {
    error = "The file is written in UTF-32, which cannot be read: save it as UTF-8 or UTF-16.";
    return false;
  }
  if (startsWith("\xFF\xFE"sv) || startsWith("\xFE\xFF"sv)) {
    text = DecodeUtf16(bytes.substr(2), bytes[0] == '\xFE');
    return true;
  }
  if (startsWith("\xEF\xBB\xBF"sv)) bytes.remove_prefix(3);
  // Text of one or two bytes a character has a NUL now and then, not every other byte.
  const std::string_view head = bytes.substr(0, 4096);
  std::size_t nuls = 0;
  for (char c : head) nuls += c == '\0';
  if (!head.empty() && nuls * 4 >= head.size()) {
    error =
        "The file is written in UTF-16 or UTF-32 without a byte-order mark, which cannot be read: save it as UTF-8, "
        "or as UTF-16 with a byte-order mark.";
    return false;
  }
  text = DecodeText(bytes);
  return true;
}

// The address an entry gives, as a contact keeps it: without the blanks around it, and
// without angle brackets around the whole ("<a@x.test>" is "a@x.test"). A blank field is
// an entry without an address. False when the text is not one address: a list
// ("a@x.test,b@y.test"), a name with an address, empty brackets, no or two "@", a blank,
// a control character or a line break (which would add a header line to a letter).
bool OneAddress(std::string& address) {
  std::string a = TrimWhite(address);
  if (a.empty()) {
    address.clear();
    return true;
  }
  if (a.size() >= 2 && a.front() == '<' && a.back() == '>') a = TrimWhite(std::string_view(a).substr(1, a.size() - 2));
  const std::size_t at = a.find('@');
  if (at == 0 || at == std::string::npos || at + 1 == a.size() || a.find('@', at + 1) != std::string::npos)
    return false;
  if (a.find_first_of(" ,;:<>()[]\\\"") != std::string::npos || DropControlChars(a) != a) return false;
  address = std::move(a);
  return true;
}

// What an entry keeps: names and companies flattened to one line without control
// characters; the address as OneAddress gives it. False when the field holds no one address.
bool CleanEntry(ImportedContact& item) {
  item.FileAs = DropControlChars(ImportFlattenLines(item.FileAs));
  item.CompanyName = DropControlChars(ImportFlattenLines(item.CompanyName));
  return OneAddress(item.Email1Address);
}

// Splits at LF, dropping a CR before it.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t nl = text.find('\n', start);
    std::size_t end = nl == std::string::npos ? text.size() : nl;
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string DecodeQuotedPrintable(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '=' && i + 2 < s.size()) {
      int h = HexValue(s[i + 1]);
      int l = HexValue(s[i + 2]);
      if (h >= 0 && l >= 0) {
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        continue;
      }
    }
    out.push_back(s[i]);
  }
  return out;
}

// vCard text value escapes: \n \N newline, \, \; \\ the character itself.
std::string UnescapeValue(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      out.push_back(n == 'n' || n == 'N' ? '\n' : n);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// The first component of a structured value (up to an unescaped ";").
std::string_view FirstComponent(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == ';') {
      return s.substr(0, i);
    }
  }
  return s;
}

std::vector<std::string_view> Components(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i < s.size() && s[i] == '\\') {
      ++i;
      continue;
    }
    if (i == s.size() || s[i] == ';') {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

struct Property {
  std::string name;                 // upper case, without a group prefix
  std::vector<std::string> params;  // upper case
  std::string value;                // decoded (quoted-printable, charset), still escaped
};

// "item1.EMAIL;TYPE=INTERNET:x" -> name EMAIL. False when the line has no name and colon.
bool ParseProperty(const std::string& line, Property& p) {
  // The colon that ends the name and parameters lies outside quoted parameter values.
  bool quoted = false;
  std::size_t colon = std::string::npos;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  if (colon == std::string::npos || colon == 0) return false;
  std::string head = line.substr(0, colon);
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= head.size(); ++i) {
    if (i == head.size() || head[i] == ';') {
      parts.push_back(ToUpperAscii(head.substr(start, i - start)));
      start = i + 1;
    }
  }
  std::string name = parts.front();
  if (auto dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
  p.name = name;
  p.params.assign(parts.begin() + 1, parts.end());
  std::string value = line.substr(colon + 1);
  bool qp = false;
  std::string charset;
  for (const std::string& prm : p.params) {
    if (prm == "ENCODING=QUOTED-PRINTABLE" || prm == "QUOTED-PRINTABLE") qp = true;
    if (prm.rfind("CHARSET=", 0) == 0) charset = prm.substr(8);
  }
  if (qp) value = DecodeQuotedPrintable(value);
  if (!charset.empty() && charset != "UTF-8" && charset != "\"UTF-8\"" && !IsValidUtf8(value))
    value = Cp1252ToUtf8(value);
  p.value = DecodeText(std::move(value));
  return true;
}

bool IsQuotedPrintable(const std::string& line) {
  std::size_t colon = line.find(':');
  if (colon == std::string::npos) return false;
  return FindNoCase(std::string_view(line).substr(0, colon), "QUOTED-PRINTABLE") != std::string::npos;
}

}  // namespace

std::string ImportFlattenLines(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      out += " - ";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

namespace {

ContactFile VCardsOf(const std::string& text) {
  ContactFile file;
  file.form = "vCard";
  const std::vector<std::string> raw = SplitLines(text);
  // Unfolding: a line that begins with a blank or tab continues the one before; a
  // quoted-printable value ending in "=" continues on the next line.
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::string& l = raw[i];
    if (!lines.empty() && !l.empty() && (l[0] == ' ' || l[0] == '\t')) {
      lines.back() += l.substr(1);
      continue;
    }
    lines.push_back(l);
    while (IsQuotedPrintable(lines.back()) && !lines.back().empty() && lines.back().back() == '=' &&
           i + 1 < raw.size()) {
      lines.back().pop_back();
      lines.back() += raw[++i];
    }
  }
  bool inCard = false, sawCard = false;
  ImportedContact card;
  bool hasFn = false, hasEmail = false;
  std::string nName;
  for (const std::string& line : lines) {
    if (TrimWhite(line).empty()) continue;
    Property p;
    if (!ParseProperty(line, p)) {
      ++file.skipped;
      continue;
    }
    if (p.name == "BEGIN" && EqualsNoCase(TrimWhite(p.value), "VCARD")) {
      if (inCard) ++file.skipped;  // a card that never ended is left out
      inCard = sawCard = true;
      card = {};
      hasFn = hasEmail = false;
      nName.clear();
      continue;
    }
    if (!inCard) {
      ++file.skipped;
      continue;
    }
    if (p.name == "END" && EqualsNoCase(TrimWhite(p.value), "VCARD")) {
      if (!hasFn) card.FileAs = nName;
      if (CleanEntry(card))
        file.items.push_back(card);
      else
        ++file.skipped;
      inCard = false;
      continue;
    }
    if (p.name == "FN" && !hasFn) {
      card.FileAs = UnescapeValue(p.value);
      hasFn = true;
    } else if (p.name == "N" && nName.empty()) {
      // Family;Given;Additional;Prefix;Suffix -> "Given Family"
      auto c = Components(p.value);
      std::string given = c.size() > 1 ? UnescapeValue(c[1]) : "", family = UnescapeValue(c[0]);
      nName = TrimSpaces(given + (given.empty() || family.empty() ? "" : " ") + family);
    } else if (p.name == "ORG" && card.CompanyName.empty()) {
      card.CompanyName = UnescapeValue(FirstComponent(p.value));
    } else if (p.name == "EMAIL" && !hasEmail) {
      std::string v = UnescapeValue(p.value);
      if (StartsWithNoCase(v, "mailto:")) v = v.substr(7);
      card.Email1Address = v;
      hasEmail = true;
    }
  }
  if (inCard) ++file.skipped;
  file.ok = sawCard;
  if (!file.ok) file.error = "The file holds no vCard.";
  return file;
}

// One CSV record: its fields, whether its quotes were closed, and its text (line breaks
// inside quotes included).
struct CsvRecord {
  std::vector<std::string> fields;
  bool closed = true;
  std::string_view text;
};

// A quoted field may run over several lines; a record ends at a line break outside quotes.
// Each record goes to `take` as it ends (the file's records are never all held at once);
// the split ends when `take` returns false.
template <class Take>
void ForEachCsvRecord(std::string_view text, Take&& take) {
  CsvRecord rec;
  std::string field;
  bool quoted = false, any = false;
  std::size_t begin = 0;  // where the record's text begins
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field.push_back(c);
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      any = true;
    } else if (c == ',') {
      rec.fields.push_back(std::move(field));
      field.clear();
      any = true;
    } else if (c == '\n' || c == '\r') {
      if (any || !field.empty()) {
        rec.fields.push_back(std::move(field));
        rec.text = text.substr(begin, i - begin);
        if (!take(rec)) return;
      }
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      rec.fields.clear();  // keeps its room for the next record
      rec.closed = true;
      field.clear();
      any = false;
      begin = i + 1;
    } else {
      field.push_back(c);
      any = true;
    }
  }
  if (any || !field.empty()) {
    rec.fields.push_back(std::move(field));
    rec.closed = !quoted;
    rec.text = text.substr(begin);
    take(rec);
  }
}

std::vector<CsvRecord> SplitCsv(std::string_view text) {
  std::vector<CsvRecord> records;
  ForEachCsvRecord(text, [&](const CsvRecord& rec) {
    records.push_back(rec);
    return true;
  });
  return records;
}

ContactFile CsvContactsOf(const std::string& text) {
  ContactFile file;
  file.form = "CSV";
  // Room for an item a line, and for texts no longer than the file's.
  file.items.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1, text.size());
  bool sawHeader = false;
  std::vector<std::string> header;
  int fileAs = -1, first = -1, last = -1, company = -1, email = -1;
  auto fits = [&](const CsvRecord& rec) { return rec.closed && rec.fields.size() == header.size(); };
  // A record of the header's form becomes an entry, or a skipped one for a bad address.
  auto take = [&](const CsvRecord& rec) {
    auto at = [&](int i) { return i < 0 ? std::string() : rec.fields[static_cast<std::size_t>(i)]; };
    ImportedContact item;
    item.FileAs = at(fileAs);
    if (TrimWhite(item.FileAs).empty()) {
      std::string f = TrimWhite(at(first)), l = TrimWhite(at(last));
      item.FileAs = f + (f.empty() || l.empty() ? "" : " ") + l;
    }
    item.CompanyName = at(company);
    item.Email1Address = at(email);
    if (CleanEntry(item))
      file.items.push_back(item);
    else
      ++file.skipped;
  };
  // Whether a line read on its own is a row of the header's form with an address.
  auto isRow = [&](const CsvRecord& line) {
    if (!fits(line)) return false;
    std::string address = line.fields[static_cast<std::size_t>(email)];
    return OneAddress(address) && !address.empty();
  };
  // The first record is the header; each record after it is read as it ends.
  ForEachCsvRecord(text, [&](const CsvRecord& rec) {
    if (!sawHeader) {
      sawHeader = true;
      header = rec.fields;
      auto column = [&](const char* name) -> int {
        for (std::size_t i = 0; i < header.size(); ++i)
          if (EqualsNoCase(TrimWhite(header[i]), name)) return static_cast<int>(i);
        return -1;
      };
      fileAs = column("File As"), first = column("First Name"), last = column("Last Name");
      company = column("Company"), email = column("E-mail Address");
      if (email == -1 || (fileAs == -1 && first == -1 && last == -1)) {
        file.error =
            "The file is no contacts export: it lacks the columns \"E-mail Address\" and \"File As\" or "
            "\"First Name\" and \"Last Name\".";
        return false;
      }
      file.ok = true;
      return true;
    }
    if (rec.text.find_first_of("\r\n") == std::string_view::npos) {
      if (fits(rec))
        take(rec);
      else
        ++file.skipped;
      return true;
    }
    // A record that runs over several lines has a quoted field with line breaks, or a stray
    // quote that took the lines after it into one field (up to the next quote, or to the
    // file's end). It is the stray quote when the record has not the header's form, or when
    // one of its lines is a row of its own: then each line is read on its own, its rows are
    // kept and every line that is no row is counted as skipped.
    std::vector<CsvRecord> lines;
    for (std::size_t from = 0; from < rec.text.size();) {
      const std::size_t end = std::min(rec.text.find_first_of("\r\n", from), rec.text.size());
      for (CsvRecord& one : SplitCsv(rec.text.substr(from, end - from))) lines.push_back(std::move(one));
      from = end + 1;
    }
    if (fits(rec) && std::none_of(lines.begin(), lines.end(), isRow)) {
      take(rec);
      return true;
    }
    for (const CsvRecord& line : lines) {
      if (fits(line))
        take(line);
      else
        ++file.skipped;
    }
    return true;
  });
  if (!sawHeader) file.error = "The file is empty.";
  return file;
}

// Decodes the file's bytes and reads them with `parse`.
ContactFile Parse(std::string_view bytes, ContactFile (*parse)(const std::string&)) {
  std::string text, error;
  if (!FileText(bytes, text, error)) {
    ContactFile f;
    f.error = error;
    return f;
  }
  return parse(text);
}

}  // namespace

ContactFile ParseVCards(std::string_view bytes) { return Parse(bytes, VCardsOf); }
ContactFile ParseContactsCsv(std::string_view bytes) { return Parse(bytes, CsvContactsOf); }

ContactFile ReadContactsFile(const std::string& path, const std::atomic<bool>* stop) {
  std::string bytes;
  ContactFile refused;
  switch (modTools::ReadChosenFile(path, bytes, kMaxContactsFileBytes, stop)) {
    case modTools::ChosenRead::Read: break;
    case modTools::ChosenRead::NotAFile: refused.error = modTools::kNotAFileText; return refused;
    case modTools::ChosenRead::TooLarge: {
      struct stat st {};
      const std::uint64_t size = ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
      refused.error = "The file is " + std::to_string((size + (1u << 20) - 1) >> 20) + " MB; contacts files of up to " +
                      std::to_string(kMaxContactsFileBytes >> 20) + " MB are read.";
      return refused;
    }
    case modTools::ChosenRead::CannotRead:
    case modTools::ChosenRead::Stopped: refused.error = "The file cannot be read."; return refused;
  }
  std::string text;
  if (!FileText(bytes, text, refused.error)) return refused;
  bytes = std::string();  // the text is read from here on
  const bool vcard = StartsWithNoCase(TrimWhite(std::string_view(text).substr(0, 64)), "BEGIN:VCARD");
  ContactFile file = vcard ? VCardsOf(text) : CsvContactsOf(text);
  if (file.ok && file.items.size() > kMaxContactsInFile) {
    // Its rows (cards), not the contacts an import would add: a row whose address the mailbox
    // knows, or an earlier row had, adds none.
    const std::string unit = vcard ? " vCards" : " rows";
    refused.error = "The file holds " + modTools::FormatThousands(static_cast<int64_t>(file.items.size())) + unit +
                    "; contacts files of up to " + modTools::FormatThousands(static_cast<int64_t>(kMaxContactsInFile)) +
                    unit + " are read.";
    return refused;
  }
  return file;
}

ImportedContact ImportedContacts::operator[](std::size_t i) const {
  const std::string_view texts(texts_);
  const std::size_t at = 3 * i, from = at == 0 ? 0 : ends_[at - 1];
  auto part = [&](std::size_t begin, std::size_t end) { return std::string(texts.substr(begin, end - begin)); };
  return {part(from, ends_[at]), part(ends_[at], ends_[at + 1]), part(ends_[at + 1], ends_[at + 2])};
}

void ImportedContacts::push_back(const ImportedContact& item) {
  for (const std::string* text : {&item.FileAs, &item.CompanyName, &item.Email1Address}) {
    texts_ += *text;
    ends_.push_back(static_cast<std::uint32_t>(texts_.size()));
  }
}

void ImportedContacts::reserve(std::size_t items, std::size_t textBytes) {
  ends_.reserve(3 * items);
  texts_.reserve(textBytes);
}

std::size_t gMaxImportedContacts = kMaxContactsInFile;

ContactImport::ContactImport(MainWindow& w)
    : account_(w.folderTree.SelectedAccount()), selected_(w.folderTree.SelectedNode() != -1) {
  const std::string nodeKey = w.folderTree.SelectedKey();
  folder_ = gFolders.FindIndex(nodeKey) != -1 ? nodeKey : account_;
}

bool ContactImport::OutlookImportContact(const ImportedContact& item) {
  if (gContacts.HasAddress(item.Email1Address, account_) || !selected_) return false;
  auto c = std::make_shared<clsContact>();
  c->SetContactKey(modApplication::NewKey());
  c->ContactAccountKey = account_;
  c->ContactFolder = folder_;
  c->SetContactName(ImportFlattenLines(item.FileAs));
  c->SetContactCompany(ImportFlattenLines(item.CompanyName));
  c->SetContactEmail(item.Email1Address);
  return gContacts.Add(c);
}

}  // namespace vt
