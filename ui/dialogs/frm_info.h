// The information windows: the About box, the licence, the tip of the day, the product
// news and the help pane. Files they show ship beside the program (or in its help/ folder):
// "license-free.rtf", "TIPOFDAY.TXT" and the help pages.
#pragma once
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QTextBrowser;

namespace vt::widgets {
class PictureButton;
}

namespace vt::ui {

// A file shipped with the program: beside it, else in its help/ folder (the first that
// exists; the first place when neither does).
std::string ShippedFile(const std::string& name);
// "2.1.0"-style version text of the program: major.minor.revision, no leading zeros.
std::string VersionText(int major, int minor, int revision);
// Settings: the addresses of the maker's news page and online certificate help page.
std::string NewsPageAddress();
std::string CertificateHelpAddress();

class frmAbout : public QDialog {
  Q_OBJECT
 public:
  // menuItem: Help > "About Veltrane...", disabled while the box is open.
  explicit frmAbout(QWidget* owner = nullptr, QAction* menuItem = nullptr);
  ~frmAbout() override;
  QLabel* lblTitle() const { return lblTitle_; }
  QLabel* lblName() const { return lblName_; }
  QLabel* lblVersion() const { return lblVersion_; }
  QLabel* lblCredits() const { return lblCredits_; }
  widgets::PictureButton* cmdLicense() const { return cmdLicense_; }
  widgets::PictureButton* cmdClose() const { return cmdClose_; }
  void cmdLicense_Click();

 private:
  QPointer<QAction> menuItem_;  // gone when the main window went first (an exit)
  QLabel* lblTitle_;
  QLabel* lblName_;
  QLabel* lblVersion_;
  QLabel* lblCredits_;
  widgets::PictureButton* cmdLicense_;
  widgets::PictureButton* cmdClose_;
};

class frmLicense : public QDialog {
  Q_OBJECT
 public:
  explicit frmLicense(QWidget* owner = nullptr);
  QTextBrowser* RichTextBox1() const { return text_; }
  void LayoutLicense();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QTextBrowser* text_;
};

class frmTip : public QDialog {
  Q_OBJECT
 public:
  // menuItem: Help > "Tips...", disabled while the window is open.
  explicit frmTip(QWidget* owner = nullptr, QAction* menuItem = nullptr, const std::string& tipsFile = "");
  ~frmTip() override;
  bool LoadTips(const std::string& path);
  void DisplayCurrentTip();
  void NextTip();
  void PreviousTip();
  QLabel* lblTipText() const { return lblTipText_; }
  QCheckBox* chkLoadTipsAtStartup() const { return chk_; }
  widgets::PictureButton* cmdOK() const { return cmdOK_; }
  widgets::PictureButton* cmdNextTip() const { return cmdNext_; }
  widgets::PictureButton* cmdPrevTip() const { return cmdPrev_; }
  int32_t currentTip() const { return mCurrentTip; }

 protected:
  void done(int r) override;

 private:
  void Unload();
  QPointer<QAction> menuItem_;  // gone when the main window went first (an exit)
  std::vector<std::string> mTips;
  int32_t mCurrentTip = 0;
  bool unloaded_ = false;
  QLabel* lblTipText_;
  QCheckBox* chk_;
  widgets::PictureButton* cmdOK_;
  widgets::PictureButton* cmdNext_;
  widgets::PictureButton* cmdPrev_;
};

// A window that shows one page: a local file (help pages) or a web address handed to the
// shell; pages are never fetched by the window itself.
class frmNews : public QWidget {
  Q_OBJECT
 public:
  explicit frmNews(QWidget* owner = nullptr);
  QTextBrowser* WebBrowser1() const { return browser_; }
  void LayoutNews();

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QTextBrowser* browser_;
};

class frmHelp : public QDialog {
  Q_OBJECT
 public:
  // mainWindow: the window whose right third the pane covers; menuItem: Help > "Help...".
  explicit frmHelp(QWidget* mainWindow = nullptr, QAction* menuItem = nullptr);
  ~frmHelp() override;
  // The page to show: a help topic ("introduction.htm") or an http(s) address.
  std::string myURL;
  QTextBrowser* WebBrowser1() const { return browser_; }
  // Shows myURL (also on every activation).
  void GoToUrl();
  void LayoutHelp();

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QPointer<QAction> menuItem_;  // gone when the main window went first (an exit)
  QTextBrowser* browser_;
};

// Openers as the main window uses them (modeless, owned by the main window).
void DoAbout(QWidget* mainWindow, QAction* menuItem);
void DoTips(QWidget* mainWindow, QAction* menuItem);
void OpenNewsWindow(QWidget* mainWindow);
// The help pane on a topic of help/ (empty: "introduction.htm"), modeless; an open pane
// turns to the topic instead.
frmHelp* ShowHelpWindow(QWidget* mainWindow, QAction* menuItem, const std::string& topic);

}  // namespace vt::ui
