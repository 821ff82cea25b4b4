// The letter window: one own letter (a clsLetter) from its opening to its close. Every
// opener creates the window, sets LetterItem and calls Init; a stored letter is then taken
// out of gLetters (its message file stays on disk). The close writes the letter's file and
// puts the record back into gLetters, or discards an empty or deleted letter; nothing goes
// back to the opener. Send marks the letter queued and closes the window, so that the
// outgoing hand-off finds it with its file written.
//
// Positions come from ArrangeLetter (letter_layout.h), in twips. Message boxes and the
// file dialog go through the Dialogs service; the address book and the message window are
// reached through windowHooks().composer (ui/hooks/window_hooks.h).
#pragma once
#include <QMainWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "platform/controls/controls.h"
#include "platform/shell/dialogs.h"
#include "ui/composer/letter_layout.h"
#include "ui/hooks/window_hooks.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QTextEdit;
class QLineEdit;

namespace vt {
class clsLetter;
}

namespace vt::widgets {
class HtmlView;
class ListViewWidget;
class PictureButton;
class StatusBarWidget;
}  // namespace vt::widgets

namespace vt::ui {

// The plain print text in a rich text box (rtfTemp): every CR, LF or CR LF one line end,
// plain black, web and mail addresses underlined blue, the first header labels bold.
void FormatPrintBox(QTextEdit* box, const std::string& text);

class frmLetter;
// The opening protocol: a new window for the letter, filled and shown. The caller takes a
// stored letter out of gLetters afterwards. nullptr without a letter.
frmLetter* OpenLetterWindow(const std::shared_ptr<clsLetter>& letter);
// Closes every open letter window (each saves or discards its letter): the client's exit
// runs it before the stores are saved.
void CloseAllLetterWindows();
// The open letter windows, oldest first.
std::vector<frmLetter*> LetterWindows();

class frmLetter : public QMainWindow {
  Q_OBJECT

 public:
  // The load step: counted in gNumWindows, list width 2000, fonts and sizes filled.
  frmLetter();
  ~frmLetter() override;

  std::shared_ptr<clsLetter> LetterItem;
  // Fills the window from LetterItem, lays it out and shows it.
  void Init();
  // The state and size of the last closed letter or message window.
  void RestoreWindow();

  // ---- opening, saving, queueing
  void UpdateSendEnabled();
  void SaveLetter(int16_t dontAdd);
  // Writes the letters store when it changed, away from the window's thread (SaveLetter).
  void SaveLettersNow();
  void SendLetter();
  void BuildReceipts();
  void DeleteLetter();
  // File > "Forward...": writes this letter's file, then opens a forward of it in a new
  // letter window; this window keeps its letter.
  void ForwardLetter();
  void ShowHelp();
  void mnuFileSaveClick();          // Save As Draft
  void mnuFileSaveTemplateClick();  // Save As Template
  void mnuOptionsTemplateClick();
  void txtSubjectEnter();
  void tmrHeadingsTimer();
  // The close: placement remembered, the letter saved or discarded, the compose file
  // deleted, the window count lowered. Runs once.
  void FormUnload();
  bool Unloaded() const { return unloaded_; }
  bool Discarded() const { return mDiscard == 1; }

  // ---- recipients and options
  enum Option { Priority = 0, Receipt, Encrypt, Sign, Zip };
  void PickFor(QTextEdit* box);  // JBTo, JBCC, JBBCC
  void JBToClick();
  void JBCCClick();
  void JBBCCClick();
  void mnuInsertBCCClick();
  void ToggleOption(Option option, bool fromButton);
  bool OptionChecked(Option option) const;
  void AddressChanged(QTextEdit* box);
  void tmrStatusTimer();

  // ---- sent letters: band, receipts, log
  void FillReceipts();
  void ShowPane();
  void cmdReceiptsClick();
  void cmdLogClick();
  void lstReceiptsDblClick();

  // ---- layout
  void ArrangeControls();
  const LetterLayout& lastLayout() const { return layout_; }
  int32_t mSizeFiles = LetterDesign::kSizeFilesStart;
  int16_t mSplitting = 0;
  // The surface's mouse (twips of the client area; button 1 left).
  void SurfaceMouseDown(int button, double x, double y);
  void SurfaceMouseMove(double x, double y);
  void SurfaceMouseUp();

  // ---- attachments
  void AddAttachment();
  void RemoveAttachments();
  void OpenAttachments();
  std::string AttachmentIcon(const std::string& name) const;
  void RefreshAttachmentIcons();
  void tmrFilesTimer() { RefreshAttachmentIcons(); }
  void tmrUpdateTimer();

  // ---- body
  bool HtmlMode() const;
  std::string GetEditorHTML();
  void SwitchToHTML();
  void SwitchToText();
  void JBHTMLClick();
  void ShowHTMLTools(bool on);
  void InsertSignature();
  // Format and Insert menus and the formatting bar (frm_letter_editing.cpp).
  void mnuFormatClick();  // the Format menu opens: marks and enabling by the mode
  void mnuInsertClick();  // the Insert menu opens
  void SetTextColor();
  void SetBackgroundColor();
  void SetBackgroundPicture();
  void InsertPicture();
  // The font and size boxes' choices (entry 0 does nothing).
  void cmbFontClick(int index);
  void cmbSizeClick(int index);
  // A named editing command of the HTML editor, then the editor gets the focus.
  void FormatCommand(const std::string& command);
  // Writes the HTML into the compose file and loads the editor from it again.
  void ReloadEditor(const std::string& html);

  // ---- edit commands, quoting, spelling
  void mnuEditClick();  // the Edit menu opens
  void EditUndo();
  void EditCut();
  void EditCopy();
  void EditPaste();
  void EditSelectAll();
  void mnuEditPasteQuotedClick();
  void mnuEditQuoteSelectionClick();
  void CheckSpelling();
  void CheckSpellingText();
  void CheckSpellingHTML();
  void mnuEditSpellAlwaysClick();

  // ---- printing
  void PrintLetter();  // File > Print...
  void PrintHTML();
  void PrintText();
  void PageSetup();
  std::string GetPrintWeb();
  std::string PrintHeaderHTML() const;
  // The plain print text: the header lines padded to column 16, then the body (the
  // selection of txtBody when there is one).
  std::string PrintPlainText() const;
  int16_t mPrintPending = 0;

  // ---- controls (for tests and the screenshot)
  QTextEdit* txtTo() const { return txtTo_; }
  QTextEdit* txtCC() const { return txtCC_; }
  QTextEdit* txtBCC() const { return txtBCC_; }
  QLineEdit* txtSubject() const { return txtSubject_; }
  QTextEdit* txtBody() const { return txtBody_; }
  QTextEdit* txtLog() const { return txtLog_; }
  widgets::HtmlView* WebBrowser1() const { return web_; }
  widgets::HtmlView* WebBrowser2() const { return web2_; }
  QComboBox* cmbFont() const { return cmbFont_; }
  QComboBox* cmbSize() const { return cmbSize_; }
  widgets::PictureButton* button(const std::string& name) const;
  widgets::PictureButton* cmdReceipts() const { return cmdReceipts_; }
  widgets::PictureButton* cmdLog() const { return cmdLog_; }
  QLabel* lblLog() const { return lblLog_; }
  QLabel* imgLog() const { return imgLog_; }
  const std::string& imgLogKey() const { return imgLogKey_; }
  QFrame* shpLog() const { return shpLog_; }
  QFrame* Shape1() const { return shape1_; }
  controls::ListView lstFiles;
  controls::ListView lstReceipts;
  controls::ImageList imlFiles, imlReceipts;
  controls::StatusBar sbStatus;
  widgets::ListViewWidget* lstFilesView() const { return lstFilesView_; }
  widgets::ListViewWidget* lstReceiptsView() const { return lstReceiptsView_; }
  QAction* mnuFileSend() const { return mnuFileSend_; }
  QAction* action(const std::string& name) const;
  QMenu* mnuAttachments() const { return mnuAttachments_; }
  const std::string& ComposeFile() const { return composeFile_; }
  const std::string& PrintFile() const { return printFile_; }
  const std::string& WindowIconKey() const { return iconKey_; }
  QWidget* client() const { return client_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void BuildControls();
  void SetToggle(widgets::PictureButton* b, bool on);
  void SetOption(Option option, bool on);
  void AddFileRow(const std::string& path);
  std::string NextRowKey();
  QTextEdit* NewAddressBox(const char* name);
  double BoxHeightTwips(QTextEdit* box) const;
  bool BodyEmpty() const;
  bool CheckAddresses();

  void SyncFormatMarks();
  int16_t mDiscard = 0;
  bool html_ = false;
  bool unloaded_ = false;
  bool arranging_ = false;
  std::string composeFile_, printFile_;
  std::string imgLogKey_, iconKey_;
  int32_t rowCounter_ = 0;
  LetterLayout layout_;
  std::array<double, 3> boxHeights_{LetterDesign::kLineHeight, LetterDesign::kLineHeight, LetterDesign::kLineHeight};

  QWidget* client_ = nullptr;
  std::array<widgets::PictureButton*, LetterDesign::kButtons> buttons_{};
  QFrame* shpLog_ = nullptr;
  QLabel* imgLog_ = nullptr;
  QLabel* lblLog_ = nullptr;
  widgets::PictureButton* cmdReceipts_ = nullptr;
  widgets::PictureButton* cmdLog_ = nullptr;
  QFrame* shape1_ = nullptr;
  QTextEdit* txtTo_ = nullptr;
  QTextEdit* txtCC_ = nullptr;
  QTextEdit* txtBCC_ = nullptr;
  QLineEdit* txtSubject_ = nullptr;
  widgets::PictureButton* jbTo_ = nullptr;
  widgets::PictureButton* jbCC_ = nullptr;
  widgets::PictureButton* jbBCC_ = nullptr;
  QLabel* lblSubject_ = nullptr;
  // The pictures the letter's HTML may show (copies in Attachments/).
  void AllowPicture(const std::string& path);
  // A copy in Attachments/ of a picture the user chose; "" after a message.
  std::string CopyPicture(const std::string& chosen);
  // Copies a chosen file into the attachment store, under a free name for its own, a piece at
  // a time away from the window's thread; a copy that takes more than a moment shows its
  // progress (caption) with Stop. 0 when copied, with `placed` its path; ECANCELED when
  // stopped (nothing is put in the store then, however late the copy ends); else the error,
  // with the path that failed.
  int CopyIntoLetter(const std::string& caption, const std::string& chosen, std::string& placed,
                     std::string& failedPath);
  widgets::HtmlView* web2_ = nullptr;        // WebBrowser2: the print copy
  std::vector<std::string> picturesCopied_;  // deleted when the letter is discarded
  PrintSettings printSettings_;
  QComboBox* cmbFont_ = nullptr;
  QComboBox* cmbSize_ = nullptr;
  std::array<widgets::PictureButton*, LetterDesign::kTools> tools_{};
  QTextEdit* txtBody_ = nullptr;
  widgets::HtmlView* web_ = nullptr;
  widgets::ListViewWidget* lstFilesView_ = nullptr;
  widgets::PictureButton* jbZip_ = nullptr;
  widgets::PictureButton* jbForward_ = nullptr;
  widgets::ListViewWidget* lstReceiptsView_ = nullptr;
  QTextEdit* txtLog_ = nullptr;
  widgets::StatusBarWidget* statusBar_ = nullptr;
  QMenu* mnuAttachments_ = nullptr;
  QAction* mnuFileSend_ = nullptr;
  QAction* mnuFormatHTML_ = nullptr;
  QAction* mnuFormatText_ = nullptr;
  QAction* mnuInsertBCC_ = nullptr;
  QAction* mnuInsertSignature_ = nullptr;
  QAction* mnuOptionsTemplate_ = nullptr;
  QAction* mnuEditSpellAlways_ = nullptr;
  QAction* mnuInsertPicture_ = nullptr;
  QAction* mnuFormatRule_ = nullptr;
  std::array<QAction*, 5> mnuOptions_{};
  QTimer tmrStatus_, tmrHeadings_, tmrFiles_, tmrUpdate_;
};

}  // namespace vt::ui
