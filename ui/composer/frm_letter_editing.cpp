// The letter window's editing: the Format and Insert menus and the formatting bar, the
// background colour and picture, pictures in the text, the Edit menu with quoting, the
// spelling check, and printing.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QClipboard>
#include <QComboBox>
#include <QImageReader>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "base/atomic_write.h"
#include "base/file_names.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/text.h"
#include "core/attachments.h"
#include "core/html_text.h"
#include "core/print_page.h"
#include "core/reply_text.h"
#include "platform/richtext/richtext.h"
#include "platform/shell/dialogs.h"
#include "platform/spell/spell.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/qt_dialogs.h"
#include "records/globals.h"
#include "records/letter.h"
#include "records/record_text.h"
#include "ui/composer/frm_letter.h"
#include "ui/composer/frm_spelling.h"
#include "ui/dialogs/work_progress.h"

namespace vt::ui {

namespace {

// Pairs of description and pattern, each closed by a bar, shared by both picture commands. The
// pattern only narrows the file dialog's list; CopyPicture judges the chosen file by its content,
// whatever its name ends in.
constexpr const char* kPictureFilter =
    "JPEG File Interchange Format (*.jpg)|*.jpg|Graphics Interchange Format (*.gif)|*.gif|Bitmap (*.bmp)|*.bmp|";
// The items the Format menu's opening turns on in HTML mode and off in plain mode.
constexpr const char* kFormatItems[] = {"mnuFormatForeColor",   "mnuFormatBold",          "mnuFormatItalic",
                                        "mnuFormatUnderline",   "mnuFormatLeft",          "mnuFormatCenter",
                                        "mnuFormatRight",       "mnuFormatIndent",        "mnuFormatOutdent",
                                        "mnuFormatOrderedList", "mnuFormatUnorderedList", "mnuFormatRemove",
                                        "mnuFormatBackground",  "mnuFormatPicture",       "mnuFormatRule"};

std::string Utf8(const QString& s) { return s.toStdString(); }
QString Q(const std::string& s) { return QString::fromStdString(s); }

// A selection's text with its paragraph separators as line breaks.
QString SelectedText(const QTextCursor& c) {
  // Qt hands a selection out with U+2029 between paragraphs and U+2028 for soft line breaks, where
  // plain text has a line feed. Without the two replacements, copied or quoted text would carry
  // those characters to its destination.
  QString t = c.selectedText();
  t.replace(QChar::ParagraphSeparator, '\n');
  t.replace(QChar::LineSeparator, '\n');
  return t;
}

// Quoted text as the text box holds it (its own line breaks).
QString BoxText(const std::string& crlf) {
  QString t = Q(crlf);
  t.replace("\r\n", "\n");
  return t;
}

// A rich text box behind FormatRichText.
class TextEditTarget : public modText::RichTextTarget {
 public:
  // The box is borrowed, not owned, and must outlive this object.
  explicit TextEditTarget(QTextEdit* box) : box_(box) {}
  void SetPlainText(const std::string& text) override {
    box_->setPlainText(Q(text));
    // The black is set explicitly over the whole document, so the print doesn't take the text
    // colour of the screen's palette. ApplyStyle later merges its own colours over it.
    QTextCursor c(box_->document());
    c.select(QTextCursor::Document);
    QTextCharFormat f;
    f.setForeground(Qt::black);
    c.mergeCharFormat(f);
  }
  void ApplyStyle(const modText::TextStyleRun& run) override {
    // Runs count bytes of the UTF-8 text from 1; the box counts UTF-16 units.
    const std::string all = Utf8(box_->toPlainText());
    // Turns a byte count into a box position by decoding that many leading bytes and counting the
    // UTF-16 units. In "Ärger http" a run starting at byte 8 has 7 bytes before it, and these are
    // 6 units, because Ä takes two bytes but one unit. The clamp keeps a run that goes past either
    // end inside the text.
    auto units = [&](int32_t bytes) {
      const std::size_t n = static_cast<std::size_t>(std::clamp<int32_t>(bytes, 0, static_cast<int32_t>(all.size())));
      return static_cast<int>(QString::fromUtf8(all.data(), static_cast<qsizetype>(n)).size());
    };
    QTextCursor c(box_->document());
    // The first call puts both ends of the selection at the run's start, the second moves only the
    // position to its end, so the merge touches exactly the run.
    c.setPosition(units(run.start - 1));
    c.setPosition(units(run.start - 1 + run.length), QTextCursor::KeepAnchor);
    QTextCharFormat f;
    if (run.bold) f.setFontWeight(QFont::Bold);
    if (run.underline) f.setFontUnderline(true);
    f.setForeground(widgets::ColorFromRgb(run.colour));
    c.mergeCharFormat(f);
  }
  void ResetSelection() override {
    // Moves the visible cursor to the start with nothing selected; the cursors used for styling
    // were separate ones and never showed.
    QTextCursor c(box_->document());
    c.setPosition(0);
    box_->setTextCursor(c);
  }

 private:
  QTextEdit* box_;
};

}  // namespace

// Line ends are made uniform before the formatter sees the text, because style runs are byte
// offsets into it and the box gives back a single line feed per line. "a\r\r\nb" becomes "a\n\nb":
// the first CR stands alone, the second swallows its LF. PrintPlainText relies on this, as it
// mixes CR LF with lone CRs.
void FormatPrintBox(QTextEdit* box, const std::string& text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      lines += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      lines += text[i];
    }
  }
  TextEditTarget target(box);
  modText::FormatRichText(target, lines);
}

// ---------------------------------------------------------------- Format and Insert

void frmLetter::FormatCommand(const std::string& command) {
  web_->ExecCommand(command);
  web_->setFocus();
}

void frmLetter::mnuFormatClick() {
  // The marks and the enabling are brought up to date only as the menu opens, so a change of mode
  // needn't touch each item itself. The two quoting items belong to the Edit menu but are set here
  // too; they work on txtBody and so are on only in plain mode.
  SyncFormatMarks();
  SetToggle(button("JBHTML"), html_);
  action("mnuEditPasteQuoted")->setEnabled(!html_);
  action("mnuEditQuoteSelection")->setEnabled(!html_);
  for (const char* name : kFormatItems)
    if (QAction* a = action(name)) a->setEnabled(html_);
}

void frmLetter::mnuInsertClick() {
  mnuInsertPicture_->setEnabled(html_);
  mnuFormatRule_->setEnabled(html_);
}

void frmLetter::cmbFontClick(int index) {
  // Entry 0 is the resting entry. The box is put back to it after each choice, so the same font
  // can be picked twice in a row, and this test ends any call that the reset itself sets off.
  if (index <= 0) return;
  web_->ExecCommand("FontName", Utf8(cmbFont_->itemText(index)));
  cmbFont_->setCurrentIndex(0);
  web_->setFocus();
}

void frmLetter::cmbSizeClick(int index) {
  // Entry 0 is skipped for the same reason as in the font box. The first real entry, index 1,
  // therefore sends "2".
  if (index <= 0) return;
  // "8" is 2 ... "36" is 8, as the mailbox's stationery counts its sizes.
  web_->ExecCommand("FontSize", std::to_string(index + 1));
  cmbSize_->setCurrentIndex(0);
  web_->setFocus();
}

void frmLetter::SetTextColor() {
  const int32_t colour = dialogs().ChooseColour("Text Color", 0);
  // A negative result means no colour was chosen; 0 is black and valid, so the test must not be
  // for zero. The editor command takes the colour as a decimal number, not as HTML text.
  if (colour < 0) return;
  web_->ExecCommand("ForeColor", std::to_string(colour));
  web_->setFocus();
}

void frmLetter::ReloadEditor(const std::string& html) {
  (void)modTools::WriteFile(html, gDataPath + composeFile_);
  // The editor loads the document by its path, so the file has to be written first. Loading
  // replaces everything the editor holds: a caller must build its HTML from a fresh GetEditorHTML,
  // or the latest typing is lost.
  web_->Navigate(gDataPath + composeFile_);
}

void frmLetter::SetBackgroundColor() {
  const int32_t colour = dialogs().ChooseColour("Background Color", 0xFFFFFF);
  if (colour < 0) return;
  // Any background already set is taken out first; the colour is then written into the bgcolor
  // attribute found in the result.
  std::string html = modMail::RemoveBackground(GetEditorHTML());
  const std::size_t at = FindNoCase(html, "bgcolor=");
  if (at == std::string::npos) return;  // the editor keeps its document
  // Covers the 8 characters of "bgcolor=" and 7 for a value such as #ffffff, 15 in all, cut short
  // when the document ends sooner. The value is expected without quotes, directly after the equals
  // sign.
  const std::size_t old = std::min<std::size_t>(8 + 7, html.size() - at);
  html.replace(at, old, "bgcolor=" + modApplication::GetHTMLColor(colour));
  ReloadEditor(html);
  web_->setFocus();
}

void frmLetter::AllowPicture(const std::string& path) {
  // Both views need the permission: the editor shows the picture while writing, and the print copy
  // loads the same path when the letter is printed.
  web_->AllowFile(path);
  web2_->AllowFile(path);
}

namespace {
// What of a picture file is read to tell its kind and size: the head of every format the
// editor shows, with room for the metadata some cameras put before a JPEG's size.
constexpr std::uint64_t kPictureHeadBytes = 1u << 20;
}  // namespace

// Runs its checks from cheap to costly: total size with the attachments, kind of file, file size,
// then format and pixel count from the head. Only then is the file copied. Each refusal shows its
// message and returns "", so callers need only test for an empty result; a stop by the user
// returns "" without a message.
std::string frmLetter::CopyPicture(const std::string& chosen) {
  auto fail = [](int number, const std::string& description) {
    dialogs().MsgBox("Error (" + std::to_string(number) + ") " + description, MsgButtons::OK, MsgIcon::Critical,
                     "Error");
    return std::string();
  };
  // A picture travels in the letter as its attachments do, and counts with them.
  struct stat st {};
  // The zeroed st matters: when this stat isn't run or fails, the mode stays 0, which isn't a
  // regular file, and the check below takes over.
  if (LetterItem && ::stat(chosen.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    vt::clsFiles pictures;
    // Pictures copied earlier are wrapped as file records so that the same counting function
    // serves for them and for the attachments. The limit thus applies to the sum of both plus the
    // new file.
    for (const std::string& p : picturesCopied_) {
      auto f = std::make_shared<clsFile>();
      f->filePath = p;
      pictures.Add(f);
    }
    const std::string tooLarge = modApplication::AttachmentTooLarge(modTools::GetFileName(chosen),
                                                                    static_cast<std::uint64_t>(st.st_size),
                                                                    modApplication::AttachmentFilesBytes(
                                                                        LetterItem->LetterAttachments) +
                                                                        modApplication::AttachmentFilesBytes(pictures));
    if (!tooLarge.empty()) return fail(EFBIG, tooLarge);
  }
  // A pipe, a device or a folder is never opened.
  if (!S_ISREG(st.st_mode)) {
    // Asked again to tell two cases apart: a path that can't be reached reports the system's
    // error, while a folder or device, which stat does reach, is reported as an invalid picture.
    if (::stat(chosen.c_str(), &st) != 0) {
      const int err = errno ? errno : EIO;
      return fail(err, std::string(std::strerror(err)) + ": " + chosen);
    }
    return fail(481, "Invalid picture: " + chosen);
  }
  // Only one the editor can show goes into the letter, refused before anything is copied: a
  // file larger than a view reads, or a picture whose pixels take more than the picture
  // reader holds.
  if (static_cast<std::uint64_t>(st.st_size) > static_cast<std::uint64_t>(widgets::kMaxResourceBytes))
    return fail(EFBIG, "The picture " + modTools::GetFileName(chosen) + " takes " +
                           modTools::FormatThousands(static_cast<int64_t>(st.st_size >> 20)) +
                           " MB, too large to show; a picture can take at most " +
                           std::to_string(widgets::kMaxResourceBytes >> 20) + " MB");
  {
    // Only a file that reads as a picture: its head tells, read through our own helper (the
    // picture reader never opens the name).
    std::string head;
    // Cleared so that a failure that sets no errno is reported as EIO, not with a number left over
    // from an earlier call.
    errno = 0;
    const int fd = modTools::OpenFileToRead(chosen);
    if (fd < 0) {
      const int err = errno ? errno : EIO;
      return fail(err, std::string(std::strerror(err)) + ": " + chosen);
    }
    // Reads the whole of a small file but no more than 1 MiB of a large one: a 20 KB picture is
    // read completely, a 5 MB one only for its first 1,048,576 bytes. The picture reader needs no
    // more to name the format and size.
    modTools::ReadUpTo(fd,
                       static_cast<std::size_t>(
                           std::min<std::uint64_t>(static_cast<std::uint64_t>(st.st_size), kPictureHeadBytes)),
                       head);
    ::close(fd);
    // fromRawData doesn't copy, so head must stay alive and unchanged for as long as held, buffer
    // and reader are used; all of them end with this block.
    QByteArray held = QByteArray::fromRawData(head.data(), static_cast<qsizetype>(head.size()));
    QBuffer buffer(&held);
    QImageReader reader(&buffer);
    if (head.empty() || !reader.canRead()) return fail(481, "Invalid picture: " + chosen);
    // The size comes from the picture's header without decoding the pixels. Both sides are widened
    // to 64 bits before the multiplication, since 70000 by 70000 is 4,900,000,000 and wouldn't fit
    // in 32 bits.
    const QSize size = reader.size();
    // The bound every view shows a picture within (page_pictures.h).
    const std::uint64_t pixels = size.isValid() ? static_cast<std::uint64_t>(size.width()) *
                                                      static_cast<std::uint64_t>(size.height())
                                                : 0;
    const std::uint64_t most = widgets::MostPicturePixels();
    if (pixels > most)
      return fail(EFBIG, "The picture " + modTools::GetFileName(chosen) + " is " + std::to_string(size.width()) +
                             " by " + std::to_string(size.height()) +
                             " pixels, too large to show; a picture can have " + "at most " +
                             modTools::FormatThousands(static_cast<int64_t>(most)) + " pixels");
  }
  // Copied away from the window's thread, as an attachment is; Stop ends it with nothing inserted.
  std::string target, failedPath;
  // Chooses a free name itself and hands it back in target, which is meaningful only when the
  // result is 0. The failures are therefore sorted out before target is used.
  const int err = CopyIntoLetter("Inserting...", chosen, target, failedPath);
  if (err == ECANCELED) return std::string();
  if (err == EEXIST) return fail(err, "No free name for the picture in the attachment store");
  if (err != 0) return fail(err, std::string(std::strerror(err)) + ": " + failedPath);
  ::chmod(target.c_str(), 0600);
  // Remembering the copy lets a discarded letter delete it and makes the next picture's size check
  // count it.
  picturesCopied_.push_back(target);
  AllowPicture(target);
  return target;
}

void frmLetter::SetBackgroundPicture() {
  if (!LetterItem) return;
  const std::string chosen = dialogs().OpenFileName("Background Picture...", kPictureFilter, "");
  if (chosen.empty()) return;
  const std::string picture = CopyPicture(chosen);
  if (picture.empty()) return;
  // The record can be older than the editor, so it first takes over the current text and the
  // background is set in that. This happens only after the copy succeeded; a refused or stopped
  // picture leaves the letter as it was.
  LetterItem->LetterBodyHTML = GetEditorHTML();
  LetterItem->LetterBodyHTML = modMail::SetBackground(LetterItem->LetterBodyHTML, picture);
  ReloadEditor(LetterItem->LetterBodyHTML);
}

void frmLetter::InsertPicture() {
  if (!LetterItem) return;
  const std::string chosen = dialogs().OpenFileName("Insert Picture...", kPictureFilter, "");
  if (chosen.empty()) return;
  const std::string picture = CopyPicture(chosen);
  if (picture.empty()) return;
  // A marquee with a known id serves as a bookmark: the editor puts it at the cursor, and the
  // exported HTML then shows where the picture belongs.
  web_->ExecCommand("InsertMarquee", "InsertPicture");
  std::string html = GetEditorHTML();
  static const std::string kPlaceholder = "<MARQUEE id=InsertPicture></MARQUEE>";
  // The search ignores case but otherwise needs the tag exactly as the editor writes it out. If it
  // isn't found, the HTML is reloaded without a picture tag.
  const std::size_t at = FindNoCase(html, kPlaceholder);
  if (at != std::string::npos)
    html.replace(at, kPlaceholder.size(), "<IMG alt=\"\" hspace=0 src=\"" + picture + "\" align=baseline border=0>");
  LetterItem->LetterBodyHTML = html;
  ReloadEditor(html);
}

// ---------------------------------------------------------------- Edit

namespace {
// The text box that has the focus (not the HTML editor), or nothing.
QTextEdit* FocusedTextEdit(QWidget* w, const QWidget* web) {
  // The HTML editor is ruled out by its pointer before the cast, so the plain text code never
  // edits it; its commands go through ExecCommand.
  if (!w || w == web) return nullptr;
  return qobject_cast<QTextEdit*>(w);
}
}  // namespace

void frmLetter::mnuEditClick() {
  // The window's own focus child is asked for, which stays known while the open menu has the
  // keyboard.
  QWidget* f = focusWidget();
  const bool textBox = f && (qobject_cast<QTextEdit*>(f) || qobject_cast<QLineEdit*>(f));
  action("mnuEditUndo")->setEnabled(textBox);
  action("mnuEditPasteQuoted")->setEnabled(!html_);
  action("mnuEditQuoteSelection")->setEnabled(!html_);
  mnuEditSpellAlways_->setEnabled(!html_);
  // Left on whatever has the focus, because the edit methods find their target themselves and do
  // nothing when the focus is on another kind of control.
  for (const char* name : {"mnuEditCut", "mnuEditCopy", "mnuEditPaste", "mnuEditSpell", "mnuEditSelect"})
    action(name)->setEnabled(true);
}

void frmLetter::EditUndo() {
  QWidget* f = focusWidget();
  if (auto* t = qobject_cast<QTextEdit*>(f))
    t->undo();
  else if (auto* l = qobject_cast<QLineEdit*>(f))
    l->undo();
}

void frmLetter::EditCut() {
  QWidget* f = focusWidget();
  if (f == web_) {
    web_->ExecCommand("Cut");
  } else if (QTextEdit* t = FocusedTextEdit(f, web_)) {
    QTextCursor c = t->textCursor();
    QApplication::clipboard()->setText(SelectedText(c));
    // In a read-only box, such as one of a sent letter, Cut works as Copy: the clipboard is filled
    // and the text stays.
    if (!t->isReadOnly()) {
      c.removeSelectedText();
      t->setTextCursor(c);
    }
  } else if (auto* l = qobject_cast<QLineEdit*>(f)) {
    QApplication::clipboard()->setText(l->selectedText());
    if (!l->isReadOnly()) l->del();
  }
}

void frmLetter::EditCopy() {
  QWidget* f = focusWidget();
  if (f == web_) {
    web_->ExecCommand("Copy");
  } else if (QTextEdit* t = FocusedTextEdit(f, web_)) {
    QApplication::clipboard()->setText(SelectedText(t->textCursor()));
  } else if (auto* l = qobject_cast<QLineEdit*>(f)) {
    QApplication::clipboard()->setText(l->selectedText());
  }
}

void frmLetter::EditPaste() {
  QWidget* f = focusWidget();
  if (f == web_) {
    web_->ExecCommand("Paste");
  } else if (QTextEdit* t = FocusedTextEdit(f, web_)) {
    if (t->isReadOnly()) return;
    QTextCursor c = t->textCursor();
    c.removeSelectedText();
    // Only the clipboard's plain text is taken, so fonts and colours from another program don't
    // enter the box.
    c.insertText(QApplication::clipboard()->text());
    t->setTextCursor(c);
  } else if (auto* l = qobject_cast<QLineEdit*>(f)) {
    if (!l->isReadOnly()) l->insert(QApplication::clipboard()->text());
  }
}

void frmLetter::EditSelectAll() {
  QWidget* f = focusWidget();
  if (f == web_)
    web_->ExecCommand("SelectAll");
  else if (auto* t = qobject_cast<QTextEdit*>(f))
    t->selectAll();
  else if (auto* l = qobject_cast<QLineEdit*>(f))
    l->selectAll();
}

void frmLetter::mnuEditPasteQuotedClick() {
  // Always works on the body, whichever box has the focus; the menus offer it only in plain mode.
  // The quoted text takes the place of a selection.
  QTextCursor c = txtBody_->textCursor();
  c.removeSelectedText();
  c.insertText(BoxText(modApplication::QuoteText(Utf8(QApplication::clipboard()->text()))));
  txtBody_->setTextCursor(c);
}

void frmLetter::mnuEditQuoteSelectionClick() {
  QTextCursor c = txtBody_->textCursor();
  const QString selection = SelectedText(c);
  // The clipboard receives the selection as it was, without quote marks; only the body gets the
  // quoted form.
  QApplication::clipboard()->setText(selection);
  if (selection.isEmpty()) return;
  // The cursor still holds the selection, so the insertion replaces it and the original lines
  // don't remain beside the quoted ones.
  c.insertText(BoxText(modApplication::QuoteText(Utf8(selection))));
  txtBody_->setTextCursor(c);
}

void frmLetter::mnuEditSpellAlwaysClick() {
  mnuEditSpellAlways_->setChecked(!mnuEditSpellAlways_->isChecked());
  if (!LetterItem) return;
  // The setting belongs to the letter's account, so it holds beyond this window. Without a letter
  // or a known account only the menu's mark changes.
  auto account = gAccounts.Item(LetterItem->LetterAccount);
  if (!account) return;
  account->AccountCheckSpelling = mnuEditSpellAlways_->isChecked() ? 1 : 0;
  // A failed write keeps the earlier file; the next save of the stores writes it again.
  (void)gAccounts.WriteProperties();
}

// ---------------------------------------------------------------- spelling

void frmLetter::CheckSpelling() {
  if (HtmlMode())
    CheckSpellingHTML();
  else
    CheckSpellingText();
}

namespace {
// Runs the dialog over the session; the spelling check tells when nothing was found.
void RunSpelling(spell::SpellSession& session, QWidget* owner,
                 const std::function<void(const spell::SpellSession&)>& onWord) {
  // The dialog works directly on the caller's session. exec returns only when the dialog is
  // closed, so the caller can then read the corrections from it.
  frmSpelling dialog(session, owner);
  dialog.onWord = onWord;
  if (!dialog.Start()) {
    dialogs().MsgBox("The spelling check is complete.", MsgButtons::OK, MsgIcon::Information, "Spelling");
    return;
  }
  dialog.exec();
}
}  // namespace

void frmLetter::CheckSpellingText() {
  spell::SpellSession session(LetterDictionary(), Utf8(txtBody_->toPlainText()), false);
  RunSpelling(session, this, [this](const spell::SpellSession& s) {
    // The word is marked in the box (offsets of the text the session holds now).
    const QString before = Q(s.Text().substr(0, s.Span().offset));
    const QString word = Q(s.Word());
    QTextCursor c(txtBody_->document());
    // Corrections live in the session first; the box is brought into line before the next word is
    // marked, since the offsets refer to the corrected text. Replacing through a cursor keeps the
    // change undoable, which setPlainText would not.
    if (s.Changed()) {
      c.select(QTextCursor::Document);
      c.insertText(Q(s.Text()));
    }
    // The session counts bytes, the box UTF-16 units, so the lengths of the converted strings are
    // used: in "naïve wrod" the word starts at byte 7 but at position 6. characterCount includes
    // the closing paragraph mark, so "abc" counts 4 and its last valid position is 3; hence the
    // minus one.
    c.setPosition(std::min<int>(before.size(), txtBody_->document()->characterCount() - 1));
    c.setPosition(std::min<int>(before.size() + word.size(), txtBody_->document()->characterCount() - 1),
                  QTextCursor::KeepAnchor);
    txtBody_->setTextCursor(c);
  });
  // Catches a correction after which no further word was reported. The comparison avoids rewriting
  // a box that already holds the final text.
  if (session.Changed() && Utf8(txtBody_->toPlainText()) != session.Text()) {
    QTextCursor c(txtBody_->document());
    c.select(QTextCursor::Document);
    c.insertText(Q(session.Text()));
  }
  txtBody_->setFocus();
}

void frmLetter::CheckSpellingHTML() {
  if (!LetterItem) return;
  LetterItem->LetterBodyHTML = GetEditorHTML();
  const std::string& html = LetterItem->LetterBodyHTML;
  const std::size_t b = FindNoCase(html, "<BODY");
  const std::size_t g = b == std::string::npos ? std::string::npos : html.find('>', b);
  const std::size_t e = FindNoCase(html, "</BODY");
  // Only what lies between the BODY tags is checked. In "<BODY>teh</BODY>" g is 5 and e is 9, so 3
  // characters from position 6 are taken. If a tag is missing or they are out of order, no check
  // runs.
  if (b != std::string::npos && g != std::string::npos && e != std::string::npos && b < g && g < e) {
    spell::SpellSession session(LetterDictionary(), html.substr(g + 1, e - g - 1), true);
    // No word callback here: the editor doesn't follow the dialog, and all corrections are loaded
    // into it together at the end.
    RunSpelling(session, this, nullptr);
    if (session.Changed()) {
      // html refers to the very string being assigned. That works because the right side is built
      // completely as a new string before the assignment.
      LetterItem->LetterBodyHTML = html.substr(0, g + 1) + session.Text() + html.substr(e);
      ReloadEditor(LetterItem->LetterBodyHTML);
    }
  }
  web_->setFocus();
}

// ---------------------------------------------------------------- printing

std::string frmLetter::PrintHeaderHTML() const {
  // Recipients, subject and attachments are read from the window's controls, so unsaved changes
  // are printed too. The date comes from the record, and only for a sent letter.
  modApplication::PrintHeaderValues v;
  auto account = LetterItem ? gAccounts.Item(LetterItem->LetterAccount) : nullptr;
  v.fromShown = account != nullptr;
  if (account) {
    v.fromName = account->AccountFrom;
    v.fromEmail = account->AccountEmail;
  }
  if (LetterItem && LetterItem->LetterStatus == kLetterSent)
    v.sent = LetterItem->LetterDate;
  else
    v.sentText = "Not sent";
  v.to = Utf8(txtTo_->toPlainText());
  v.cc = Utf8(txtCC_->toPlainText());
  v.bcc = Utf8(txtBCC_->toPlainText());
  v.subject = Utf8(txtSubject_->text());
  for (int32_t i = 1; i <= lstFiles.count(); ++i) v.attachments.push_back(lstFiles.Item(i)->Text);
  return modApplication::PrintHeaderHTML(v);
}

std::string frmLetter::GetPrintWeb() { return modApplication::InsertPrintHeader(GetEditorHTML(), PrintHeaderHTML()); }

void frmLetter::PrintLetter() {
  // Goes by the view on display, not by the mode flag. isVisibleTo also answers correctly while
  // the window itself is hidden.
  if (web_->isVisibleTo(this))
    PrintHTML();
  else
    PrintText();
}

void frmLetter::PrintHTML() {
  // The header is already in the page at this point, so names and subjects pass through
  // MakeSafeHTML together with the body.
  const std::string doc = modApplication::MakeSafeHTML(GetPrintWeb(), 0);
  // Removed first, so that a failed write can't leave an earlier print's page under this name.
  modTools::DeleteFileLiteral(printFile_);
  if (!modTools::WriteFile(doc, printFile_)) {
    mPrintPending = 0;
    dialogs().MsgBox("Print command Error: Cannot write file: " + printFile_ + " (75)", MsgButtons::OK,
                     MsgIcon::Critical, "Error");
    return;
  }
  // Set before the load starts, so that a page finishing within Navigate already finds a print
  // pending. It stays 1 after this method only while the page is being prepared in the background.
  mPrintPending = 1;
  web2_->Navigate(printFile_);
  // A large page is printed once it has been prepared away from the window's thread.
  if (!web2_->LoadingAway()) mPrintPending = 0;
}

std::string frmLetter::PrintPlainText() const {
  // Fills a label up to 15 characters so that values line up from column 16: "To:" gets 12 spaces,
  // "Attachments:" gets 3.
  auto pad = [](const std::string& label) {
    return label + std::string(label.size() < 15 ? 15 - label.size() : 0, ' ');
  };
  std::string text;
  // Puts the line break before a line, not after it, so the text doesn't begin with an empty line
  // when there is no account and "Sent:" comes first.
  auto line = [&](const std::string& label, const std::string& value) {
    if (!text.empty()) text += "\r\n";
    text += pad(label) + value;
  };
  auto account = LetterItem ? gAccounts.Item(LetterItem->LetterAccount) : nullptr;
  if (account) text = pad("From:") + account->AccountFrom;
  line("Sent:", LetterItem && LetterItem->LetterStatus == kLetterSent
                    ? modApplication::GeneralDate(LetterItem->LetterDate)
                    : "Not sent");
  line("To:", Utf8(txtTo_->toPlainText()));
  if (!txtCC_->toPlainText().isEmpty()) line("CC:", Utf8(txtCC_->toPlainText()));
  if (!txtBCC_->toPlainText().isEmpty()) line("BCC:", Utf8(txtBCC_->toPlainText()));
  line("Subject:", Utf8(txtSubject_->text()));
  for (int32_t i = 1; i <= lstFiles.count(); ++i) {
    // The first attachment follows a blank line and carries the label; later ones get 15 spaces
    // and stand below it. The lone CRs count as line ends in FormatPrintBox.
    text += i == 1 ? "\r\r" + pad("Attachments:") : "\r" + pad("");
    text += lstFiles.Item(i)->Text;
  }
  const QTextCursor c = txtBody_->textCursor();
  const QString body = c.selectionEnd() - c.selectionStart() >= 1 ? SelectedText(c) : txtBody_->toPlainText();
  text += "\r\r" + Utf8(body);
  return text;
}

void frmLetter::PrintText() {
  // The dialog changes a copy, so a cancelled dialog leaves the window's settings alone. Accepted
  // settings are kept for the next print or page setup, even if the printer then turns out to be
  // unusable.
  PrintSettings settings = printSettings_;
  if (!dialogs().PrintDialog("Print", settings)) return;
  printSettings_ = settings;
  // Never shown; it exists only so that its document can be formatted and printed, and goes away
  // with this method.
  QTextEdit rtfTemp;
  rtfTemp.setObjectName("rtfTemp");
  FormatPrintBox(&rtfTemp, PrintPlainText());
  std::unique_ptr<QPrinter> printer = widgets::MakePrinter(settings);
  if (!printer || !printer->isValid()) {
    dialogs().MsgBox("Error (482) The printer cannot be used", MsgButtons::OK, MsgIcon::Critical, "Printing error");
    return;
  }
  rtfTemp.document()->print(printer.get());
}

void frmLetter::PageSetup() {
  PrintSettings settings = printSettings_;
  if (dialogs().PageSetup("Page Setup", settings)) printSettings_ = settings;
}

}  // namespace vt::ui
