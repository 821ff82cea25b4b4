// The note window: one note's subject, rich-text body and background, date, priority,
// web address and web links. Modeless, owned by the main window; several can be open.
// The note belongs to the window while it is open (it is in no collection) and goes
// back into gNotes when the window closes, unless its subject and text are both empty.
//
// The "browser" of the window never loads anything: it shows the address being visited
// and the note's web links as links, and a link that is followed is handed to the Shell
// service, which opens it in the user's own web browser.
#pragma once
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCheckBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLineEdit;
class QPrinter;
class QRadioButton;
class QStatusBar;
class QTextEdit;
class QTimeEdit;
class QTreeWidget;

namespace vt {
class clsNote;
}
namespace vt::widgets {
class HtmlView;
class PictureButton;
}  // namespace vt::widgets

namespace vt::ui {

class frmNote : public QMainWindow {
  Q_OBJECT

 public:
  // The load step: counts the window in gNumWindows and shows the Notes view.
  explicit frmNote(QWidget* owner = nullptr);
  ~frmNote() override;

  std::shared_ptr<clsNote> NoteItem;
  // Fills the window from NoteItem and shows it.
  void Init();

  // The windows open now, oldest first.
  static std::vector<frmNote*> OpenWindows();
  // Closes every note window (each saves its note): run before the stores are saved at exit.
  static void CloseAll();
  // The main window's services the window calls (its menu state, the selection of the
  // message-list row with a key, the printer) are windowHooks().note.

  // ---- handlers (public so that tests drive them as the controls would)
  enum class View { Notes, Browser, Webs, Options };
  void ChooseView(View v);  // a View item or its button
  View CheckedView() const;
  void cmdWebPlay_Click();
  void cmdWebBack_Click();
  void cmdWebForward_Click();
  void cmdWebHome_Click();
  void cmdWebStop_Click();
  void lstWebs_DblClick();
  void tmrUpdate_Timer();
  void mnuFormat_Click();
  void FormatToggle(int which);  // 0 bold, 1 italic, 2 underline
  void mnuFilePrint_Click();
  void mnuFilePageSetup_Click();
  // The browser goes to an address (the page shows it and the note's links).
  void Navigate(const std::string& url);
  // A link of the browser page was followed.
  void LinkFollowed(const std::string& url);

  // ---- controls
  QLineEdit* txtName() const { return txtName_; }
  QTextEdit* txtBody() const { return txtBody_; }
  QLineEdit* txtURL() const { return txtURL_; }
  widgets::HtmlView* WebBrowser1() const { return browser_; }
  QTreeWidget* lstWebs() const { return lstWebs_; }
  QCheckBox* cbDate() const { return cbDate_; }
  QCheckBox* cbTime() const { return cbTime_; }
  QDateEdit* dtDate1() const { return dtDate1_; }
  QDateEdit* dtDate2() const { return dtDate2_; }
  QTimeEdit* dtTime1() const { return dtTime1_; }
  QTimeEdit* dtTime2() const { return dtTime2_; }
  QRadioButton* Option(int i) const { return options_[static_cast<std::size_t>(i - 1)]; }  // 1 Critical .. 5 None
  widgets::PictureButton* ViewButton(View v) const { return viewButtons_[static_cast<std::size_t>(v)]; }
  widgets::PictureButton* WebButton(const std::string& name) const;
  QGroupBox* frmDate() const { return frmDate_; }
  QGroupBox* frmTime() const { return frmTime_; }
  QGroupBox* frmPriority() const { return frmPriority_; }
  QFrame* fmeViews() const { return fmeViews_; }
  QStatusBar* StatusBar1() const { return statusBar_; }
  QAction* ViewItem(View v) const { return viewItems_[static_cast<std::size_t>(v)]; }
  QAction* mnuFormatBold() const { return formatItems_[0]; }
  const std::vector<std::string>& History() const { return history_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void BuildControls();
  void BuildMenus();
  void ClearViews();
  void ShowView();
  void LayoutNote();
  void ShowWebButtons();
  void HideWebButtons();
  void SaveToNote();
  void ShowPage();
  void Unload();

  QLineEdit* txtName_ = nullptr;
  QTextEdit* txtBody_ = nullptr;
  QFrame* fmeViews_ = nullptr;
  std::vector<widgets::PictureButton*> viewButtons_;
  std::vector<widgets::PictureButton*> webButtons_;  // Back, Forward, Stop, Home, Play
  QLineEdit* txtURL_ = nullptr;
  widgets::HtmlView* browser_ = nullptr;
  QTreeWidget* lstWebs_ = nullptr;
  QGroupBox* frmDate_ = nullptr;
  QGroupBox* frmTime_ = nullptr;
  QGroupBox* frmPriority_ = nullptr;
  QCheckBox* cbDate_ = nullptr;
  QCheckBox* cbTime_ = nullptr;
  QDateEdit* dtDate1_ = nullptr;
  QDateEdit* dtDate2_ = nullptr;
  QTimeEdit* dtTime1_ = nullptr;
  QTimeEdit* dtTime2_ = nullptr;
  std::vector<QRadioButton*> options_;
  QStatusBar* statusBar_ = nullptr;
  std::vector<QAction*> viewItems_;
  std::vector<QAction*> formatItems_;
  QTimer tmrUpdate_;
  std::vector<std::string> history_;
  int32_t historyAt_ = -1;
  bool unloaded_ = false;
  // The page set up by "Page Setup..." for this window's printing.
  std::unique_ptr<QPrinter> printer_;
};

// The sticky note: a scratch window with one rich text box; nothing is kept.
class frmSticky : public QMainWindow {
  Q_OBJECT
 public:
  explicit frmSticky(QWidget* owner = nullptr);
  QTextEdit* RichTextBox1() const { return box_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void LayoutSticky();
  QTextEdit* box_ = nullptr;
};

}  // namespace vt::ui
