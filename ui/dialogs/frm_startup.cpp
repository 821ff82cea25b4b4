#include "ui/dialogs/frm_startup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <cctype>
#include <utility>
#include <vector>

#include "base/file_system.h"
#include "core/startup.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"

namespace vt::ui {

namespace {
constexpr int kButtonWidth = 1800, kButtonHeight = 420;

const char* kFallbackText =
    "<p><b>Welcome to Veltrane!</b></p><p>To send and receive mail, Veltrane needs to know about your "
    "mailbox: its name, your email address and the addresses of your mail servers.</p><p>Click \"Create "
    "Mailbox\" and the Mailbox Setup Wizard will guide you through these settings.</p>";
}  // namespace

QString frmStartup::RtfToHtml(const std::string& rtf) {
  if (rtf.rfind("{\\rtf", 0) != 0) return QString::fromStdString(rtf).toHtmlEscaped().replace("\n", "<br>");
  QString out;
  std::string text;  // bytes of the current run, Windows-1252 or UTF-8 as written
  auto flush = [&] {
    if (text.empty()) return;
    QString t = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (t.contains(QChar::ReplacementCharacter))
      t = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    out += t.toHtmlEscaped();
    text.clear();
  };
  // Groups that hold no text of their own.
  static const char* kSkip[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict", "*", "header", "footer"};
  int depth = 0, skipBelow = -1;
  bool bold = false, italic = false;
  // Bold and italic belong to their group: a closing brace gives back the outer state.
  std::vector<std::pair<bool, bool>> saved;
  auto set = [&](bool& state, bool on, const char* open, const char* close) {
    if (on == state) return;
    flush();
    out += on ? open : close;
    state = on;
  };
  for (size_t i = 0; i < rtf.size(); ++i) {
    char c = rtf[i];
    if (c == '{') {
      ++depth;
      saved.emplace_back(bold, italic);
      continue;
    }
    if (c == '}') {
      if (depth == skipBelow) skipBelow = -1;
      --depth;
      if (!saved.empty()) {
        set(italic, saved.back().second, "<i>", "</i>");
        set(bold, saved.back().first, "<b>", "</b>");
        saved.pop_back();
      }
      continue;
    }
    if (c == '\r' || c == '\n') continue;
    if (c != '\\') {
      if (skipBelow == -1) text += c;
      continue;
    }
    if (i + 1 >= rtf.size()) break;
    char n = rtf[i + 1];
    if (n == '\\' || n == '{' || n == '}') {
      if (skipBelow == -1) text += n;
      ++i;
      continue;
    }
    if (n == '\'' && i + 3 < rtf.size()) {
      if (skipBelow == -1) text += static_cast<char>(std::stoi(rtf.substr(i + 2, 2), nullptr, 16));
      i += 3;
      continue;
    }
    if (n == '*') {
      if (skipBelow == -1) skipBelow = depth;
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[j]))) ++j;
    std::string word = rtf.substr(i + 1, j - i - 1);
    size_t k = j;
    if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(static_cast<unsigned char>(rtf[k])))) ++k;
    while (k < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[k]))) ++k;
    std::string param = rtf.substr(j, k - j);
    if (k < rtf.size() && rtf[k] == ' ') ++k;
    i = k - 1;
    if (word.empty()) continue;
    for (const char* s : kSkip)
      if (word == s && skipBelow == -1) skipBelow = depth;
    if (skipBelow != -1) continue;
    if (word == "par" || word == "line") {
      flush();
      out += "<br>";
    } else if (word == "b") {
      set(bold, param != "0", "<b>", "</b>");
    } else if (word == "i") {
      set(italic, param != "0", "<i>", "</i>");
    } else if (word == "tab") {
      text += ' ';
    }
  }
  flush();
  if (italic) out += "</i>";
  if (bold) out += "</b>";
  return out;
}

std::string frmStartup::StartupFile() {
  const QString dir = QCoreApplication::applicationDirPath();
  for (const QString& p : {dir + "/startup.rtf", dir + "/help/startup.rtf"})
    if (QFileInfo(p).isFile()) return p.toStdString();
  return (dir + "/startup.rtf").toStdString();
}

frmStartup::frmStartup(QWidget* owner) : QDialog(owner) {
  setObjectName("frmStartup");
  setWindowTitle("Welcome to Veltrane!");
  // No minimise, maximise or close box: the window manager is told that the window can be
  // moved and sized only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  // While it is open nothing else of the client takes input: a click that activates another
  // of the client's windows brings it to the front, as does its being minimised all the same
  // (changeEvent), so that it can never be lost behind a window that takes no input.
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
    if (focused && focused != windowHandle() && QApplication::activeModalWidget() == this) BringBack();
  });
  // 8505 x 5745 twips outside; the title bar and borders take about 450 and 120 of it.
  resize(twips(8505 - 120), twips(5745 - 450));
  text_ = new QTextBrowser(this);
  text_->setObjectName("RichTextBox1");
  text_->setOpenLinks(false);
  save_ = new widgets::PictureButton("Create Mailbox", this);
  save_->setObjectName("cmdSave");
  save_->SetPicture("new");
  save_->setDefault(true);
  connect(save_, &QPushButton::clicked, this, [this] { cmdSave_Click(); });

  QString html;
  std::string rtf;
  if (modTools::ReadAllBytes(StartupFile(), rtf, modTools::kMaxTextFileBytes)) html = RtfToHtml(rtf);
  text_->setHtml(html.isEmpty() ? QString(kFallbackText) : html);  // own html: the shipped first-start text
  ArrangeControls();
}

void frmStartup::ArrangeControls() {
  const int m = twips(125);
  const int bw = twips(kButtonWidth), bh = twips(kButtonHeight);
  text_->setGeometry(m, m, width() - twips(250), height() - m - bh - twips(250));
  save_->setGeometry(width() - m - bw, height() - m - bh, bw, bh);
}

void frmStartup::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  ArrangeControls();
}

void frmStartup::changeEvent(QEvent* e) {
  QDialog::changeEvent(e);
  if (e->type() == QEvent::WindowStateChange && isMinimized()) QTimer::singleShot(0, this, [this] { BringBack(); });
}

void frmStartup::BringBack() {
  if (!isVisible() || ShutdownDone()) return;
  if (isMinimized()) showNormal();
  raise();
  activateWindow();
}

void frmStartup::cmdSave_Click() {
  TheMode = 1;
  accept();
}

void frmStartup::reject() {}

void frmStartup::closeEvent(QCloseEvent* e) {
  if (!ShutdownDone()) {
    e->ignore();
    return;
  }
  e->accept();
  QDialog::done(QDialog::Rejected);
}

}  // namespace vt::ui
