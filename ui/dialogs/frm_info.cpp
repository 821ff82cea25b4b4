/*
 * Shows shipped texts and help pages in small windows that delete themselves on close, except the
 * licence, which runs modally from the stack. About, tips and help disable the menu item they are
 * given while they exist; the openers of About and tips read a disabled item as "already open".
 * News and help share a browser that does not navigate by itself: a click is handed to the shell
 * or turned into a read from the help folder. For help, the topic goes into myURL first and
 * GoToUrl then shows it. The three resizable windows check their minimum size before placing their
 * contents.
 */
#include "ui/dialogs/frm_info.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QScreen>
#include <QTextBrowser>
#include <QUrl>

#include "base/file_names.h"
#include "base/file_system.h"
#include "base/help_pages.h"
#include "base/paths.h"
#include "base/system.h"
#include "base/text.h"
#include "base/version.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "ui/dialogs/frm_startup.h"

namespace vt::ui {

namespace {

// Needs the final size, so callers set that first. With a free area of 1920 x 1040 at 0,0 the
// centre is (959, 519); a 300 x 200 window has its own centre at (149, 99) and goes to (810, 420).
// Without a screen the window stays where it is.
void Centre(QWidget* w) {
  if (QScreen* s = w->screen()) w->move(s->availableGeometry().center() - w->rect().center());
}

// 8.25 points come to 11 pixels at 96 dots per inch. Child widgets inherit this font unless they
// are given one of their own.
QFont WindowFont() {
  QFont f("Microsoft Sans Serif");
  f.setPointSizeF(8.25);
  return f;
}

// Keeps the outer size at least w x h twips unless minimised or maximised; true when it
// had to grow (the resize lays out again).
bool KeepMinimum(QWidget* w, int minW, int minH) {
  // A minimised window also answers true, so the callers leave its contents alone. A maximised one
  // is laid out at the size it has, even below the minimum.
  if (w->isMinimized()) return true;
  if (w->isMaximized()) return false;
  const int nw = std::max(w->width(), twips(minW)), nh = std::max(w->height(), twips(minH));
  if (nw == w->width() && nh == w->height()) return false;
  // The new size brings another resize event, whose layout finds the minimum met and goes through.
  // On a window not yet shown, Qt holds that event back until the first show.
  w->resize(nw, nh);
  return true;
}

bool IsWebAddress(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

// A page that names an outside address: the window never loads it; the link opens it in
// the user's browser through the shell.
QString LinkPage(const QString& heading, const std::string& url) {
  // The address lands both inside a quoted attribute and in the visible text. Escaping turns &
  // into &amp; and a quote into &quot;, so neither can end the attribute or start a tag.
  const QString u = QString::fromStdString(url).toHtmlEscaped();
  return "<h3>" + heading.toHtmlEscaped() + "</h3><p>The page opens in your web browser:</p><p><a href=\"" + u + "\">" +
         u + "</a></p>";
}

QTextBrowser* Browser(QWidget* parent) {
  auto* b = new QTextBrowser(parent);
  b->setObjectName("WebBrowser1");
  // With both kinds of opening switched off, a click only emits anchorClicked and the handler
  // below decides what happens. Using the browser itself as context ends the connection along with
  // it.
  b->setOpenLinks(false);
  b->setOpenExternalLinks(false);
  QObject::connect(b, &QTextBrowser::anchorClicked, b, [b](const QUrl& url) {
    // QUrl stores the scheme in lower case, so these comparisons hold however the link was
    // written. Links with other schemes, such as mailto, match neither branch and do nothing.
    if (url.scheme() == "http" || url.scheme() == "https") {
      (void)shell().OpenUrl(url.toString().toStdString());
    } else if (url.isRelative() || url.scheme() == "file") {
      // Another help page: only a bare page name of the help folder.
      const std::string name = modTools::SafeFileName(url.path().toStdString());
      // The page is replaced only after a complete read; a missing or unreadable file leaves the
      // current one showing.
      std::string page;
      if (!name.empty() && modTools::ReadAllBytes(modTools::HelpTopicPath(name), page, modTools::kMaxTextFileBytes))
        b->setHtml(QString::fromStdString(page));  // own html: a help page shipped with the program
    }
  });
  return b;
}

}  // namespace

std::string ShippedFile(const std::string& name) {
  // The name is appended without a separator, so both folder strings must end in one. Falling back
  // to the first path gives callers a path whose read then fails in the ordinary way, instead of
  // an empty string.
  const std::string beside = modTools::ProgramFolder() + name;
  if (modTools::FileExists(beside) == 1) return beside;
  const std::string inHelp = HelpFolder() + name;
  if (modTools::FileExists(inHelp) == 1) return inHelp;
  return beside;
}

std::string VersionText(int major, int minor, int revision) {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

// An environment variable replaces the built-in address. One that is set but empty counts as not
// set.
std::string NewsPageAddress() {
  const char* v = std::getenv("VELTRANE_NEWS_URL");
  return v && *v ? v : "https://veltrane.example/news/";
}

std::string CertificateHelpAddress() {
  const char* v = std::getenv("VELTRANE_CERT_HELP_URL");
  return v && *v ? v : "https://veltrane.example/help/certificates/";
}

// ------------------------------------------------------------------------------ About
frmAbout::frmAbout(QWidget* owner, QAction* menuItem) : QDialog(owner), menuItem_(menuItem) {
  setObjectName("frmAbout");
  // Makes closing also destroy the box, which is what enables the menu item again. The box must
  // therefore be created with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
  setFont(WindowFont());
  // Marks the box as open for DoAbout; the destructor takes the mark back.
  if (menuItem_) menuItem_->setEnabled(false);
  setWindowTitle(QString("About ") + kProductName);
  QFont bold = font();
  bold.setBold(true);
  QFont plain = font();
  plain.setBold(false);  // said outright: the frames' bold captions would pass on to them
  auto* version = new QGroupBox("Version", this);
  version->setFont(bold);
  lblTitle_ = new QLabel(kProductName, version);
  lblTitle_->setObjectName("lblTitle");
  QFont title = bold;
  title.setPointSizeF(9.75);
  lblTitle_->setFont(title);
  lblName_ = new QLabel("An e-mail client for Linux", version);
  lblName_->setObjectName("lblName");
  lblName_->setFont(plain);
  lblVersion_ = new QLabel(QString::fromStdString("Version " +
                                                  VersionText(kVersionMajor, kVersionMinor, kVersionRevision)),
                           version);
  lblVersion_->setObjectName("lblVersion");
  lblVersion_->setFont(plain);
  auto* credits = new QGroupBox("Additional Credits", this);
  credits->setFont(bold);
  lblCredits_ = new QLabel(credits);
  lblCredits_->setObjectName("lblCredits");
  lblCredits_->setFont(plain);
  lblCredits_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblCredits_->setWordWrap(true);
  lblCredits_->setText(
      "Mail components: MIME through GMime, POP3 and SMTP through libcurl, S/MIME through OpenSSL.\n\n"
      "Picture command buttons and windows: the Qt toolkit.\n\n"
      "Folder tree view: the Qt toolkit's item views.\n\n"
      "Spell checking: Hunspell and its dictionaries, used under their licences.");
  cmdLicense_ = new widgets::PictureButton("License", this);
  cmdLicense_->setObjectName("cmdLicense");
  cmdClose_ = new widgets::PictureButton("Close", this);
  cmdClose_->setObjectName("cmdClose");
  cmdClose_->setDefault(true);
  connect(cmdLicense_, &QPushButton::clicked, this, [this] { cmdLicense_Click(); });
  connect(cmdClose_, &QPushButton::clicked, this, [this] { close(); });
  // Labels are placed relative to their group box, the rest relative to the dialog. In twips the
  // Close button starts at 6000 - 120 - 1215 = 4665 and ends at 5880, leaving the same 120 margin
  // as on the left. The credits frame ends at 1440 + 2600 = 4040, above the buttons at 4160.
  const int w = twips(6000);
  version->setGeometry(twips(120), twips(120), w - twips(240), twips(1200));
  lblTitle_->setGeometry(twips(180), twips(300), w - twips(600), twips(300));
  lblName_->setGeometry(twips(180), twips(600), w - twips(600), twips(240));
  lblVersion_->setGeometry(twips(180), twips(860), w - twips(600), twips(240));
  credits->setGeometry(twips(120), twips(1440), w - twips(240), twips(2600));
  lblCredits_->setGeometry(twips(180), twips(330), w - twips(600), twips(2200));
  cmdLicense_->setGeometry(twips(120), twips(4160), twips(1215), twips(375));
  cmdClose_->setGeometry(w - twips(120) - twips(1215), twips(4160), twips(1215), twips(375));
  setFixedSize(w, twips(4660));
  Centre(this);
}

// Done here and not on a button, so that it also happens when the owner destroys the box without
// closing it.
frmAbout::~frmAbout() {
  if (menuItem_) menuItem_->setEnabled(true);
}

void frmAbout::cmdLicense_Click() {
  // The licence lives on the stack and exec() returns only once it is closed. That is why
  // frmLicense must not set WA_DeleteOnClose as the other windows do: Qt would delete an object it
  // did not get from new.
  frmLicense licence(this);
  licence.exec();
}

// ------------------------------------------------------------------------------ Licence
frmLicense::frmLicense(QWidget* owner) : QDialog(owner) {
  setObjectName("frmLicense");
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  setWindowTitle("License Agreement");
  setFont(WindowFont());
  text_ = new QTextBrowser(this);
  text_->setObjectName("RichTextBox1");
  text_->setOpenLinks(false);
  // A missing licence file leaves the box empty; nothing is reported.
  std::string rtf;
  if (modTools::ReadAllBytes(ShippedFile("license-free.rtf"), rtf, modTools::kMaxTextFileBytes))
    text_->setHtml(frmStartup::RtfToHtml(rtf));  // own html: the shipped licence
  resize(twips(7500), twips(6000));
  // A resize before the first show sends no event yet, so the text box is placed here explicitly.
  LayoutLicense();
}

void frmLicense::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  LayoutLicense();
}

// Returns early when the window is minimised or has just been enlarged; in the second case the
// resize event calls this again.
void frmLicense::LayoutLicense() {
  if (KeepMinimum(this, 5500, 3000)) return;
  const int m = twips(75);
  text_->setGeometry(m, m, width() - 2 * m, height() - 2 * m);
}

// ------------------------------------------------------------------------------ Tips
frmTip::frmTip(QWidget* owner, QAction* menuItem, const std::string& tipsFile) : QDialog(owner), menuItem_(menuItem) {
  setObjectName("frmTip");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  setWindowTitle("Tip of the Day");
  setFont(WindowFont());
  auto* area = new QWidget(this);
  area->setObjectName("picture");
  area->setAutoFillBackground(true);
  QPalette p = area->palette();
  p.setColor(QPalette::Window, Qt::white);
  area->setPalette(p);
  auto* icon = new QLabel(area);
  icon->setPixmap(QIcon(":/icons/information.svg").pixmap(32, 32));
  auto* know = new QLabel("Did you know...", area);
  QFont bold = font();
  bold.setBold(true);
  bold.setPointSizeF(12);
  know->setFont(bold);
  lblTipText_ = new QLabel(area);
  lblTipText_->setObjectName("lblTipText");
  lblTipText_->setWordWrap(true);
  lblTipText_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Shows a tip literally; without it a line containing something like <b> could be taken for rich
  // text.
  lblTipText_->setTextFormat(Qt::PlainText);
  cmdOK_ = new widgets::PictureButton("OK", this);
  cmdOK_->setObjectName("cmdOK");
  cmdOK_->setDefault(true);
  cmdNext_ = new widgets::PictureButton("Next", this);
  cmdNext_->setObjectName("cmdNextTip");
  cmdPrev_ = new widgets::PictureButton("Previous", this);
  cmdPrev_->setObjectName("cmdPrevTip");
  chk_ = new QCheckBox("&Show Tips at Startup", this);
  chk_->setObjectName("chkLoadTipsAtStartup");
  connect(cmdOK_, &QPushButton::clicked, this, [this] { accept(); });
  connect(cmdNext_, &QPushButton::clicked, this, [this] { NextTip(); });
  connect(cmdPrev_, &QPushButton::clicked, this, [this] { PreviousTip(); });
  area->setGeometry(twips(120), twips(120), twips(4800), twips(2760));
  icon->setGeometry(twips(120), twips(120), twips(540), twips(540));
  know->setGeometry(twips(780), twips(180), twips(3800), twips(400));
  lblTipText_->setGeometry(twips(780), twips(720), twips(3900), twips(1900));
  cmdOK_->setGeometry(twips(5040), twips(120), twips(1335), twips(375));
  cmdNext_->setGeometry(twips(5040), twips(600), twips(1335), twips(375));
  cmdPrev_->setGeometry(twips(5040), twips(1080), twips(1335), twips(375));
  chk_->setGeometry(twips(120), twips(2980), twips(3600), twips(315));
  setFixedSize(twips(6495), twips(3420));
  Centre(this);

  // Load: shown once per run; the menu item waits for the close.
  if (menuItem_) menuItem_->setEnabled(false);
  // The box has to reflect the setting before the window can close, because Unload writes the
  // state of the box back.
  if (gTipsAtStartup == 1) chk_->setChecked(true);
  // An empty path means the shipped tips. If loading fails the window still opens, with no tip
  // text.
  if (!LoadTips(tipsFile.empty() ? ShippedFile("TIPOFDAY.TXT") : tipsFile)) lblTipText_->clear();
}

frmTip::~frmTip() { Unload(); }

// OK, Escape and the close box all end in done(), so the setting is stored however the user
// leaves. The destructor covers a window destroyed without being closed.
void frmTip::done(int r) {
  Unload();
  QDialog::done(r);
}

void frmTip::Unload() {
  // A normal close comes through here twice, from done() and from the destructor; only the first
  // call stores the setting. The check box still exists in both, since Qt deletes child widgets
  // after the destructor's body.
  if (unloaded_) return;
  unloaded_ = true;
  // Must precede the save, so that the new choice is already in the global when the preferences
  // are written.
  gTipsAtStartup = chk_->isChecked() ? 1 : 0;
  // A failed write keeps the earlier file; the next save of the stores writes it again.
  (void)PrefsSave(vt::frmMain());
  if (menuItem_) menuItem_->setEnabled(true);
}

bool frmTip::LoadTips(const std::string& path) {
  if (path.empty() || modTools::FileExists(path) != 1) return false;
  std::string bytes;
  if (!modTools::ReadAllBytes(path, bytes, modTools::kMaxTextFileBytes)) return false;
  const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // Reached only after a successful read, so a failed load keeps the tips already held.
  mTips.clear();
  // Lines end with CR LF, a lone CR or a lone LF; the last line needs no end.
  std::string line;
  bool pending = false;
  // Splitting bytes before decoding is sound for UTF-8 too, as CR and LF bytes do not occur inside
  // a longer character. Blank lines are kept as empty tips: "a\n\nb" gives "a", "" and "b".
  for (qsizetype i = 0; i < data.size(); ++i) {
    const char c = data[i];
    if (c == '\r' || c == '\n') {
      mTips.push_back(line);
      line.clear();
      pending = false;
      // Takes the LF of a CR LF pair along with its CR; otherwise each such line end would add an
      // empty tip.
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
    } else {
      line += c;
      pending = true;
    }
  }
  // pending is true only if characters followed the last line end. "a\nb" therefore gives two
  // tips, and "a\nb\n" gives two as well, not a third empty one.
  if (pending) mTips.push_back(line);
  // Single-byte text: UTF-8 when it is valid, else Windows-1252 (as the stores read it).
  for (std::string& t : mTips) t = DecodeStoredText(t);
  const int32_t n = static_cast<int32_t>(mTips.size());
  // Tips are numbered from 1, and NextTip steps once more before showing. With 5 tips the start is
  // 1 to 5 and the tip shown is 2 to 5 or, wrapping from 5, number 1. bounded() needs a positive
  // limit, hence the separate case for an empty file.
  mCurrentTip = n > 0 ? static_cast<int32_t>(QRandomGenerator::global()->bounded(n)) + 1 : 1;
  NextTip();
  return true;
}

// Wraps from the last tip to the first. With no tips the number comes back to 1 and the display
// call does nothing.
void frmTip::NextTip() {
  ++mCurrentTip;
  if (mCurrentTip > static_cast<int32_t>(mTips.size())) mCurrentTip = 1;
  DisplayCurrentTip();
}

void frmTip::PreviousTip() {
  --mCurrentTip;
  // Wraps from the first tip to the last. With an empty list this gives 0, which DisplayCurrentTip
  // rejects.
  if (mCurrentTip < 1) mCurrentTip = static_cast<int32_t>(mTips.size());
  DisplayCurrentTip();
}

void frmTip::DisplayCurrentTip() {
  // Guards the index below: with no tips, or a number outside 1 to the size, the label keeps its
  // text.
  if (mTips.empty() || mCurrentTip < 1 || mCurrentTip > static_cast<int32_t>(mTips.size())) return;
  lblTipText_->setText(QString::fromStdString(mTips[mCurrentTip - 1]));
}

// ------------------------------------------------------------------------------ News
frmNews::frmNews(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName("frmNews");
  setAttribute(Qt::WA_DeleteOnClose);
  setFont(WindowFont());
  setWindowTitle(QString(kProductName) + " News");
  browser_ = Browser(this);
  // The page holds just a link; the news itself opens in the user's browser when the link is
  // clicked.
  browser_->setHtml(LinkPage(QString(kProductName) + " News", NewsPageAddress()));  // own html: escaped address
  resize(twips(7500), twips(5000));
  Centre(this);
  LayoutNews();
}

void frmNews::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  LayoutNews();
}

void frmNews::LayoutNews() {
  if (KeepMinimum(this, 5500, 3000)) return;
  const int m = twips(15);
  browser_->setGeometry(m, m, width() - 2 * m, height() - 2 * m);
}

// ------------------------------------------------------------------------------ Help
frmHelp::frmHelp(QWidget* mainWindow, QAction* menuItem) : QDialog(mainWindow), menuItem_(menuItem) {
  setObjectName("frmHelp");
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
  setWindowTitle(QString(kProductName) + " Help");
  setFont(WindowFont());
  browser_ = Browser(this);
  if (menuItem_) menuItem_->setEnabled(false);
  // The right third of the main window, as high as it, frame included (the frame's place
  // is the window's position; its size is the size inside the frame).
  if (mainWindow) {
    // For a main window with its frame at left 100 and 1206 wide, 1200 inside, the pane is 1206 /
    // 3 = 402 wide and goes to 100 + 1206 - 402 = 904. resize() takes the inner size, so the 6
    // pixels of frame come off: 396.
    const QRect g = mainWindow->frameGeometry(), inner = mainWindow->geometry();
    const int w = g.width() / 3;
    move(g.left() + g.width() - w, g.top());
    resize(w - (g.width() - inner.width()), inner.height());
  } else {
    resize(twips(4000), twips(6000));
  }
  LayoutHelp();
}

frmHelp::~frmHelp() {
  if (menuItem_) menuItem_->setEnabled(true);
}

void frmHelp::GoToUrl() {
  // Nothing to show yet, for instance on an activation before the opener has set a topic; the
  // current page stays.
  if (myURL.empty()) return;
  if (IsWebAddress(myURL)) {
    browser_->setHtml(LinkPage("Online help", myURL));  // own html: escaped address
    return;
  }
  const std::string name = modTools::SafeFileName(myURL);
  std::string page;
  // The topic must already be a bare file name: if SafeFileName changes it in any way, the "not
  // found" page appears instead of some other file.
  if (!name.empty() && name == myURL &&
      modTools::ReadAllBytes(modTools::HelpTopicPath(name), page, modTools::kMaxTextFileBytes)) {
    browser_->setHtml(QString::fromStdString(page));  // own html: a help page shipped with the program
    return;
  }
  browser_->setHtml("<h3>Help topic not found</h3><p>The help topic \"" +  // own html: escaped name
                    QString::fromStdString(myURL).toHtmlEscaped() +
                    "\" could not be found. The help pages may be missing from the program's folder.</p>");
}

bool frmHelp::event(QEvent* e) {
  // Each activation shows myURL again, so a topic changed from outside appears once the window
  // gets the focus.
  if (e->type() == QEvent::WindowActivate) GoToUrl();
  return QDialog::event(e);
}

void frmHelp::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  LayoutHelp();
}

void frmHelp::LayoutHelp() {
  if (KeepMinimum(this, 4000, 3000)) return;
  const int m = twips(15);
  browser_->setGeometry(m, m, width() - 2 * m, height() - 2 * m);
}

// ------------------------------------------------------------------------------ openers
void DoAbout(QWidget* mainWindow, QAction* menuItem) {
  // A disabled item means a box is already open. With no item there is no such check, and every
  // call opens another box.
  if (menuItem && !menuItem->isEnabled()) return;
  // Not leaked: the owner holds it and closing it deletes it.
  auto* w = new frmAbout(mainWindow, menuItem);
  w->setModal(false);
  w->show();
}

void DoTips(QWidget* mainWindow, QAction* menuItem) {
  if (menuItem && !menuItem->isEnabled()) return;
  auto* w = new frmTip(mainWindow, menuItem);
  w->setModal(false);
  w->show();
}

// No menu item guards this one, so each call opens a further news window.
void OpenNewsWindow(QWidget* mainWindow) { (new frmNews(mainWindow))->show(); }

frmHelp* ShowHelpWindow(QWidget* mainWindow, QAction* menuItem, const std::string& topic) {
  // One help pane: an open one turns to the new topic.
  for (QWidget* open : QApplication::topLevelWidgets()) {
    auto* h = qobject_cast<frmHelp*>(open);
    // A closed pane can stay in the list until its deferred deletion runs; the visibility test
    // keeps it from being reused.
    if (!h || !h->isVisible()) continue;
    h->myURL = topic.empty() ? "introduction.htm" : topic;
    h->GoToUrl();
    h->raise();
    h->activateWindow();
    return h;
  }
  auto* w = new frmHelp(mainWindow, menuItem);
  w->myURL = topic.empty() ? "introduction.htm" : topic;
  // The topic is set before this call, because GoToUrl reads it from myURL and does nothing while
  // that is empty.
  w->GoToUrl();
  w->show();
  return w;
}

}  // namespace vt::ui
