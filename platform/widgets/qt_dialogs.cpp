/*
 * Answers the program's requests for message boxes, for file, folder, colour and print dialogs,
 * and for opening addresses and files, turning its strings, enums and settings into Qt's and the
 * answers back. Each dialog runs modally over the window Owner finds. The file and folder dialogs
 * share one remembered folder, which FileDialogStart reads before a dialog and
 * RememberDialogFolder sets after it. Print settings travel through a local QPrinter, filled by
 * ApplySettings before the dialog and read back only when it is accepted.
 */
#include "platform/widgets/qt_dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

#include "platform/shell/programs.h"
#include "platform/widgets/colors.h"

namespace vt::widgets {

// Reads descriptions and patterns in turn between the bars: "Mail (*.eml)|*.eml;*.msg|All|*.*"
// becomes "Mail (*.eml *.msg);;All (*)". A last description without patterns gets "*", and an
// empty filter gives an empty string.
QString QtFileFilter(const std::string& filter) {
  QStringList parts = QString::fromStdString(filter).split('|');
  while (!parts.isEmpty() && parts.last().trimmed().isEmpty()) parts.removeLast();
  QStringList out;
  for (qsizetype i = 0; i < parts.size(); i += 2) {
    QString desc = parts[i].trimmed();
    QString pats = i + 1 < parts.size() ? parts[i + 1] : QStringLiteral("*");
    QStringList list;
    for (QString p : pats.split(';', Qt::SkipEmptyParts)) {
      p = p.trimmed();
      // Taken as a wildcard, "*.*" would leave out names without a dot, such as README.
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
      if (!p.isEmpty()) list << p;
    }
    if (list.isEmpty()) list << QStringLiteral("*");
    // The description's own bracket (if any) is replaced by the real patterns.
    desc.remove(QRegularExpression(QStringLiteral("\\s*\\([^()]*\\)\\s*$")));
    // With no description left the patterns name themselves: "|*.txt" gives "*.txt (*.txt)".
    if (desc.isEmpty()) desc = list.join(' ');
    out << desc + QStringLiteral(" (") + list.join(' ') + QStringLiteral(")");
  }
  return out.join(QStringLiteral(";;"));
}

// An open modal dialog comes before the active window, so that a dialog opened from it stands over
// it. Null when the program has neither; the new dialog then has no parent.
QWidget* QtDialogs::Owner() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w) w = QApplication::activeWindow();
  return w;
}

namespace {
QMessageBox::StandardButton ToStandard(MsgResult r) {
  switch (r) {
    case MsgResult::OK: return QMessageBox::Ok;
    case MsgResult::Cancel: return QMessageBox::Cancel;
    case MsgResult::Abort: return QMessageBox::Abort;
    case MsgResult::Retry: return QMessageBox::Retry;
    case MsgResult::Ignore: return QMessageBox::Ignore;
    case MsgResult::Yes: return QMessageBox::Yes;
    case MsgResult::No: return QMessageBox::No;
  }
  return QMessageBox::Ok;
}
}  // namespace

MsgResult QtDialogs::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) {
  return MsgBox(text, buttons, icon, title, MsgDefault::First);
}

MsgResult QtDialogs::MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title,
                            MsgDefault preselected) {
  QMessageBox box(Owner());
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  // Left to guess, the box could read the text as markup, and a "<b>" in it would vanish instead
  // of being shown.
  box.setTextFormat(Qt::PlainText);
  switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
  }
  QMessageBox::StandardButtons sb;
  switch (buttons) {
    case MsgButtons::OK: sb = QMessageBox::Ok; break;
    case MsgButtons::OKCancel: sb = QMessageBox::Ok | QMessageBox::Cancel; break;
    case MsgButtons::YesNo: sb = QMessageBox::Yes | QMessageBox::No; break;
    case MsgButtons::YesNoCancel: sb = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; break;
    case MsgButtons::RetryCancel: sb = QMessageBox::Retry | QMessageBox::Cancel; break;
    case MsgButtons::AbortRetryIgnore: sb = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; break;
  }
  box.setStandardButtons(sb);
  // Must follow setStandardButtons: the box looks the default up among the buttons it already has.
  box.setDefaultButton(ToStandard(ButtonAt(buttons, preselected)));
  int r = box.exec();
  switch (r) {
    case QMessageBox::Ok: return MsgResult::OK;
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Abort: return MsgResult::Abort;
    case QMessageBox::Retry: return MsgResult::Retry;
    case QMessageBox::Ignore: return MsgResult::Ignore;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    default: break;
  }
  // Closed without a button: the answer a box of this kind gives to Escape.
  if (sb & QMessageBox::Cancel) return MsgResult::Cancel;
  if (buttons == MsgButtons::YesNo) return MsgResult::No;
  if (buttons == MsgButtons::AbortRetryIgnore) return MsgResult::Abort;
  return MsgResult::OK;
}

// Gives the index in `buttons` of the one clicked, or -1 when it was none of them. With "Save",
// "Discard", "Cancel", Escape gives 2. For an empty list Qt adds an OK button of its own, which
// gives -1.
int32_t QtDialogs::Choose(const std::string& title, const std::string& text, const std::vector<std::string>& buttons) {
  QMessageBox box(Owner());
  box.setWindowTitle(QString::fromStdString(title));
  box.setText(QString::fromStdString(text));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(QMessageBox::Question);
  // Keeps the caller's order, since the box may lay its buttons out differently according to their
  // roles.
  std::vector<QAbstractButton*> made;
  // A button captioned "Cancel" also answers Escape and the close box.
  for (const auto& b : buttons)
    made.push_back(
        box.addButton(QString::fromStdString(b), b == "Cancel" ? QMessageBox::RejectRole : QMessageBox::ActionRole));
  box.exec();
  QAbstractButton* clicked = box.clickedButton();
  for (std::size_t i = 0; i < made.size(); ++i)
    if (made[i] == clicked) return static_cast<int32_t>(i);
  return -1;
}

namespace {
// Empty until a file or folder is first chosen, and kept only while the program runs. There is no
// lock, so it belongs to the window's thread, as the dialogs do.
QString& LastDialogFolder() {
  static QString folder;
  return folder;
}
}  // namespace

// With /data/docs remembered and /home/u as home, "" gives /data/docs, "a.eml" gives
// /data/docs/a.eml, "mail/a.eml" gives /home/u/mail/a.eml, and an absolute path stays as it is.
QString FileDialogStart(const std::string& initial) {
  const QString home = QDir::homePath();
  // The remembered folder may have been removed since it was chosen, so it is looked at each time
  // and the home folder used instead.
  const QString last = LastDialogFolder().isEmpty() || !QFileInfo(LastDialogFolder()).isDir() ? home
                                                                                              : LastDialogFolder();
  QString given = QString::fromStdString(initial);
  if (given.isEmpty()) return last;
  if (!given.contains('/')) return QDir(last).filePath(given);
  if (QDir::isRelativePath(given)) return QDir(home).filePath(given);
  return given;
}

// A cancelled dialog passes an empty name and leaves the folder as it was. A chosen file
// /data/a.eml remembers /data; a chosen folder is remembered itself, not its parent.
void RememberDialogFolder(const QString& chosen, bool isFolder) {
  if (chosen.isEmpty()) return;
  LastDialogFolder() = isFolder ? QDir(chosen).absolutePath() : QFileInfo(chosen).absolutePath();
}

std::string QtDialogs::OpenFileName(const std::string& title, const std::string& filter, const std::string& initial) {
  QString f = QFileDialog::getOpenFileName(Owner(), QString::fromStdString(title), FileDialogStart(initial),
                                           QtFileFilter(filter));
  RememberDialogFolder(f, false);
  return f.toStdString();
}

namespace {
// The extension of a filter's first pattern ("Message (*.eml)" gives "eml"); none for "*".
QString FilterExtension(const QString& nameFilter) {
  // The captured part may hold dots, so "*.tar.gz" gives "tar.gz"; it ends at a space, so "(*.txt
  // *.log)" gives "txt".
  static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;()*]+)"));
  const QRegularExpressionMatch m = pattern.match(nameFilter);
  return m.hasMatch() ? m.captured(1) : QString();
}

// A name typed without an extension takes the chosen filter's, as in any desktop program:
// the callers decide by the extension what to write.
class SaveDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  // The suffix is set only now because the user can change the filter while the dialog is open,
  // and before the base class accepts, which completes the name with it. Under a "*" filter it is
  // empty and the name stays as typed.
  void accept() override {
    setDefaultSuffix(FilterExtension(selectedNameFilter()));
    QFileDialog::accept();
  }
};
}  // namespace

// Builds the dialog itself because QFileDialog::getSaveFileName would make a plain QFileDialog,
// and SaveDialog's accept would not run. When cancelled, f stays empty, which is also what the
// caller gets.
std::string QtDialogs::SaveFileName(const std::string& title, const std::string& filter, const std::string& initial) {
  SaveDialog dialog(Owner(), QString::fromStdString(title), FileDialogStart(initial), QtFileFilter(filter));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  QString f;
  if (dialog.exec() == QDialog::Accepted) f = dialog.selectedFiles().value(0);
  RememberDialogFolder(f, false);
  return f.toStdString();
}

std::string QtDialogs::FolderName(const std::string& title, const std::string& initial) {
  QString d = QFileDialog::getExistingDirectory(Owner(), QString::fromStdString(title), FileDialogStart(initial));
  RememberDialogFolder(d, true);
  return d.toStdString();
}

// A start colour outside 0 to 0xFFFFFF, such as -1, opens the dialog on white. Cancelling gives
// -1, which no colour can equal.
int32_t QtDialogs::ChooseColour(const std::string& title, int32_t initial) {
  QColor start = initial >= 0 && initial <= 0xFFFFFF ? ColorFromRgb(initial) : QColor(Qt::white);
  QColor c = QColorDialog::getColor(start, Owner(), QString::fromStdString(title));
  return c.isValid() ? RgbFromColor(c) : -1;
}

namespace {
// An output file wins over a printer name; with neither, the default printer stays. Fewer than one
// copy counts as one. Pages 2 to 5 set a range, while 0 to 0 or 5 to 2 leave the printer at all
// pages.
void ApplySettings(QPrinter& printer, const PrintSettings& settings) {
  if (!settings.outputFile.empty()) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(settings.outputFile));
  } else if (!settings.printerName.empty()) {
    printer.setPrinterName(QString::fromStdString(settings.printerName));
  }
  printer.setCopyCount(settings.copies > 0 ? settings.copies : 1);
  if (settings.fromPage > 0 && settings.toPage >= settings.fromPage) {
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(settings.fromPage, settings.toPage);
  }
  printer.setPageOrientation(settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}
// The way back from ApplySettings: anything but a page range is stored as 0 to 0, which
// ApplySettings reads as no range.
void TakeSettings(const QPrinter& printer, PrintSettings& settings) {
  settings.printerName = printer.printerName().toStdString();
  settings.outputFile = printer.outputFileName().toStdString();
  settings.copies = printer.copyCount();
  settings.fromPage = printer.printRange() == QPrinter::PageRange ? printer.fromPage() : 0;
  settings.toPage = printer.printRange() == QPrinter::PageRange ? printer.toPage() : 0;
  settings.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
}
}  // namespace

// Uses the same ApplySettings as the dialogs, so settings filled by PrintDialog lead to the
// printer or file chosen there. HighResolution takes the printer's resolution rather than the
// screen's, so drawing has to be scaled to it.
std::unique_ptr<QPrinter> MakePrinter(const PrintSettings& settings) {
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  ApplySettings(*printer, settings);
  return printer;
}

// The dialog works on a local printer, so cancelling leaves the caller's settings untouched.
bool QtDialogs::PrintDialog(const std::string& title, PrintSettings& settings) {
  QPrinter printer(QPrinter::HighResolution);
  ApplySettings(printer, settings);
  QPrintDialog dlg(&printer, Owner());
  dlg.setWindowTitle(QString::fromStdString(title));
  if (dlg.exec() != QDialog::Accepted) return false;
  TakeSettings(printer, settings);
  return true;
}

bool QtDialogs::PageSetup(const std::string& title, PrintSettings& settings) {
  QPrinter printer(QPrinter::HighResolution);
  ApplySettings(printer, settings);
  QPageSetupDialog dlg(&printer, Owner());
  dlg.setWindowTitle(QString::fromStdString(title));
  if (dlg.exec() != QDialog::Accepted) return false;
  // Only the orientation is taken over; printer, copies and pages stay as the caller gave them.
  settings.landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
  return true;
}

// Passes on web and mail addresses only, in upper or lower case: QDesktopServices would also open
// other schemes, local files among them. True means that the desktop was asked to open the
// address, not that a page appeared.
bool QtShell::OpenUrl(const std::string& url) {
  QString u = QString::fromStdString(url).trimmed();
  if (!u.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
      !u.startsWith(QLatin1String("https://"), Qt::CaseInsensitive) &&
      !u.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive))
    return false;
  // Tolerant parsing mends small slips such as a bare space, which strict parsing would refuse.
  QUrl q(u, QUrl::TolerantMode);
  if (!q.isValid()) return false;
  return QDesktopServices::openUrl(q);
}

// Folders and missing files give false. The path is made absolute because a file address cannot
// carry the working directory a relative one depends on.
bool QtShell::OpenFile(const std::string& path) {
  QFileInfo fi(QString::fromStdString(path));
  if (path.empty() || !fi.isFile()) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(fi.absoluteFilePath()));  // raw open: another program's
}

bool QtShell::StartDetached(const std::string& program, const std::vector<std::string>& args, int64_t* pid) {
  return StartProgram(program, args, pid, ProgramStreams::Inherited);
}

}  // namespace vt::widgets
