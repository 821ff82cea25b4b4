// The readers of exported contacts files: vCard folding and encodings, CSV quoting, files
// that are not UTF-8, and malformed lines that are skipped and counted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/contact_import.h"

namespace vt {
namespace {

// Feeds exported contacts text, mostly from string literals, to the vCard and CSV readers and
// compares the result with hand-written contacts. The table tests loop over independent cases and
// hand each parsed result to one shared checker, which looks at success, then the contacts in file
// order, then the number of skipped pieces. Other tests cover Windows-1252 text, a stray byte in
// UTF-8, input that must be refused, files read from disk, and the flattening of line breaks.
struct Want {
  // UTF-8 text. An empty string is compared too: it demands that the reader leave that field
  // empty.
  std::string name, company, email;
};

// The two ASSERT checks must come first: a size mismatch would let the loop index past the end of
// f.items. They return from this function only, so a table loop carries on with its next case.
void Expect(const ContactFile& f, const std::vector<Want>& want, int32_t skipped) {
  ASSERT_TRUE(f.ok) << f.error;
  ASSERT_EQ(f.items.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(f.items[i].FileAs, want[i].name) << i;
    EXPECT_EQ(f.items[i].CompanyName, want[i].company) << i;
    EXPECT_EQ(f.items[i].Email1Address, want[i].email) << i;
  }
  EXPECT_EQ(f.skipped, skipped);
}

TEST(ContactImportVCard, Table) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Want> want;
    // Counts stray lines as well as whole cards. "garbage before", the line without a colon and
    // the line with an empty name make 3; "Broken", cut off by the next BEGIN, and "Tail", cut off
    // by the end of the text, make 2.
    int32_t skipped;
  };
  // In the folding case only one blank after the line break belongs to the fold, so "Ann\n
  // Archer" keeps its second blank and gives "Ann Archer". The byte order mark stands in its own
  // literal because the B of BEGIN is a hex digit and would otherwise extend the \xBF escape.
  const std::vector<Case> cases = {
      {"plain 3.0, ORG first part, first EMAIL",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ann "
       "Archer\r\nORG:Acme;Sales\r\nEMAIL:a@x.org\r\nEMAIL:b@x.org\r\nEND:VCARD\r\n",
       {{"Ann Archer", "Acme", "a@x.org"}},
       0},
      {"folded lines (blank and tab), LF only",
       "BEGIN:VCARD\nFN:Ann\n  Archer\nEMAIL:ann@exa\n\tmple.org\nEND:VCARD\n",
       {{"Ann Archer", "", "ann@example.org"}},
       0},
      {"group prefix and parameters, lower-case names",
       "begin:vcard\nitem1.email;type=INTERNET;type=pref:x@y.org\nfn:X\nend:vcard\n",
       {{"X", "", "x@y.org"}},
       0},
      {"2.1 quoted-printable with a soft line break and UTF-8 bytes",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:J=C3=BCrgen =\r\nM=C3=BCller\r\nEND:VCARD\r\n",
       {{"J\xC3\xBCrgen M\xC3\xBC"
         "ller",
         "", ""}},
       0},
      {"escaped comma and a newline in the name become ' - '",
       "BEGIN:VCARD\nFN:Baker\\, Bob\\nJr.\nORG:A\\;B;C\nEND:VCARD\n",
       {{"Baker, Bob - Jr.", "A;B", ""}},
       0},
      {"no FN: the name from N", "BEGIN:VCARD\nN:Clark;Carol;;;\nEND:VCARD\n", {{"Carol Clark", "", ""}}, 0},
      {"malformed lines skipped and counted, the cards still read",
       "garbage before\nBEGIN:VCARD\nFN:One\nthis line has no colon\n:no "
       "name\nEND:VCARD\nBEGIN:VCARD\nFN:Two\nEND:VCARD\n",
       {{"One", "", ""}, {"Two", "", ""}},
       3},
      {"a card that never ends is skipped and counted; the next one reads",
       "BEGIN:VCARD\nFN:Broken\nBEGIN:VCARD\nFN:Whole\nEND:VCARD\nBEGIN:VCARD\nFN:Tail\n",
       {{"Whole", "", ""}},
       2},
      {"mailto: prefix", "BEGIN:VCARD\nFN:M\nEMAIL;TYPE=work:mailto:m@x.org\nEND:VCARD\n", {{"M", "", "m@x.org"}}, 0},
      {"UTF-8 byte order mark",
       "\xEF\xBB\xBF"
       "BEGIN:VCARD\nFN:Bom\nEND:VCARD\n",
       {{"Bom", "", ""}},
       0},
  };
  for (const Case& c : cases) {
    // Failures are reported at lines inside Expect, so this trace is what tells which case failed.
    SCOPED_TRACE(c.what);
    Expect(ParseVCards(c.text), c.want, c.skipped);
  }
}

TEST(ContactImportVCard, Windows1252FileAndNoCards) {
  // "Müller" and "Café" in Windows-1252 bytes (the file is not valid UTF-8).
  ContactFile f = ParseVCards("BEGIN:VCARD\r\nFN:M\xFCller\r\nORG:Caf\xE9\r\nEMAIL:m@x.org\r\nEND:VCARD\r\n");
  // The lone byte FC becomes the pair C3 BC, and E9 becomes C3 A9.
  Expect(f, {{"M\xC3\xBCller", "Caf\xC3\xA9", "m@x.org"}}, 0);
  // Text without a single card is a failure with a message, not a successful read of zero
  // contacts.
  ContactFile none = ParseVCards("hello\nworld\n");
  EXPECT_FALSE(none.ok);
  EXPECT_FALSE(none.error.empty());
}

TEST(ContactImportCsv, Table) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Want> want;
    int32_t skipped;
  };
  const std::string header = "First Name,Last Name,Company,E-mail Address,File As\r\n";
  const std::vector<Case> cases = {
      {"File As wins; else first and last name",
       header + "Ann,Archer,Acme,ann@x.org,\"Archer, Ann\"\r\nBob,Baker,,bob@x.org,\r\n",
       {{"Archer, Ann", "Acme", "ann@x.org"}, {"Bob Baker", "", "bob@x.org"}},
       0},
      {"quoted fields with commas, doubled quotes and line breaks",
       header + "\"Ann\",\"Archer\",\"Acme, \"\"Tools\"\"\r\nDivision\",\"a@x.org\",\"\"\r\n",
       {{"Ann Archer", "Acme, \"Tools\" - Division", "a@x.org"}},
       0},
      {"records with a wrong field count are skipped and counted; blank lines ignored",
       header + "\r\nOnly,Three,Fields\r\nC,D,,c@x.org,\r\nA,B,C,D,E,F\r\n",
       {{"C D", "", "c@x.org"}},
       2},
      {"an unterminated quote at the end is one skipped record",
       header + "E,F,,e@x.org,\r\n\"G,H,,g@x.org,\r\n",
       {{"E F", "", "e@x.org"}},
       1},
      {"a quote never closed loses only its own line; the rows after it are read",
       header + "E,F,,e@x.org,\r\n\"G,H,,g@x.org,\r\nI,J,,i@x.org,\r\nK,L,,k@x.org,\r\n",
       {{"E F", "", "e@x.org"}, {"I J", "", "i@x.org"}, {"K L", "", "k@x.org"}},
       1},
      {"two stray quotes that close each other lose their two lines, not the rows between",
       header + "\"A,B,,a@x.org,\r\nC,D,,c@x.org,\r\n\"E,F,,e@x.org,\r\n",
       {{"C D", "", "c@x.org"}},
       2},
      {"columns in any order, header case ignored",
       "e-mail address,file as\nz@x.org,Zed\n",
       {{"Zed", "", "z@x.org"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Expect(ParseContactsCsv(c.text), c.want, c.skipped);
  }
}

TEST(ContactImportCsv, Windows1252AndNotAnExport) {
  ContactFile f = ParseContactsCsv("File As,Company,E-mail Address\nS\xE9verine,Soci\xE9t\xE9,s@x.org\n");
  Expect(f, {{"S\xC3\xA9verine", "Soci\xC3\xA9t\xC3\xA9", "s@x.org"}}, 0);
  // The row fits its header, yet the file is refused as a whole because of the column names.
  EXPECT_FALSE(ParseContactsCsv("Name,Phone\nA,1\n").ok);
  EXPECT_FALSE(ParseContactsCsv("").ok);
}

// A UTF-8 file with one stray byte stays UTF-8: only that byte is read as U+FFFD, every
// other name as written (the file above, Windows-1252 throughout, is the control).
TEST(ContactImport, OneStrayByteInAUtf8File) {
  // FF can't occur in UTF-8, so a strict check of the whole text would fail and a fallback to
  // Windows-1252 would garble each two-byte letter. The damaged record still counts as read, hence
  // 0 skipped. Literals break before "ckerei" and "e Ol" because c and e are hex digits.
  Expect(ParseContactsCsv("File As,Company,E-mail Address\nJ\xC3\xBCrgen M\xC3\xBCller,B\xC3\xA4"
                          "ckerei\xFF,j@x.org\n"
                          "Ren\xC3\xA9"
                          "e Ol\xC3\xA9,,r@x.org\n"),
         {{"J\xC3\xBCrgen M\xC3\xBCller",
           "B\xC3\xA4"
           "ckerei\xEF\xBF\xBD",
           "j@x.org"},
          {"Ren\xC3\xA9"
           "e Ol\xC3\xA9",
           "", "r@x.org"}},
         0);
  // Here the stray byte sits right before the line break, which must still end the name.
  Expect(ParseVCards("BEGIN:VCARD\r\nFN:J\xC3\xBCrgen M\xC3\xBCller\xFF\r\nEMAIL:j@x.org\r\nEND:VCARD\r\n"),
         {{"J\xC3\xBCrgen M\xC3\xBCller\xEF\xBF\xBD", "", "j@x.org"}}, 0);
}

TEST(ContactImport, FileReaderPicksTheParserByContent) {
  const std::string data = VELTRANE_TEST_DATA "/contacts/";
  ContactFile v = ReadContactsFile(data + "three.vcf");
  // A contact without an address is kept by the reader, not skipped.
  Expect(v,
         {{"Ann Archer", "Acme Tools", "ann@example.org"},
          {"Bob Baker", "", "BOB@Example.org"},
          {"Carol Clark", "No Mail Inc.", ""}},
         0);
  ContactFile c = ReadContactsFile(data + "three.csv");
  Expect(c,
         {{"Ann Archer", "Acme Tools", "ann@example.org"},
          {"Baker, Bob", "", "BOB@Example.org"},
          {"Carol Clark", "No Mail, Inc.", ""}},
         0);
  // A path that can't be read comes back as a result with ok false.
  EXPECT_FALSE(ReadContactsFile(data + "missing.vcf").ok);
}

TEST(ContactImport, FlattenLines) {
  // CR LF counts as one break and gives one separator.
  EXPECT_EQ(ImportFlattenLines("First\r\nSecond"), "First - Second");
  // A lone CR vanishes without a separator; a lone LF becomes " - ".
  EXPECT_EQ(ImportFlattenLines("a\rb\nc"), "ab - c");
}

}  // namespace
}  // namespace vt
