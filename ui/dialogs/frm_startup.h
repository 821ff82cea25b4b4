// The first-start welcome window: the welcome text "startup.rtf" from the program's folder
// and one button, "Create Mailbox", its only way out. It cannot be minimised away: its hints
// ask the window manager for no minimise box, it comes straight back when minimised all the
// same (openbox, for one, draws the box regardless), and it comes to the front when another
// window of the client, which takes no input meanwhile, is activated.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

class QTextBrowser;

namespace vt::widgets {
class PictureButton;
}

namespace vt::ui {

class frmStartup : public QDialog {
  Q_OBJECT
 public:
  explicit frmStartup(QWidget* owner = nullptr);

  int16_t TheMode = 0;  // 1 after "Create Mailbox"

  QTextBrowser* RichTextBox1() const { return text_; }
  widgets::PictureButton* cmdSave() const { return save_; }
  void cmdSave_Click();
  void ArrangeControls();
  // Shown again (from minimised), raised and activated while it is open.
  void BringBack();

  // The text of a rich-text file as simple HTML: paragraphs, bold and italic kept, every
  // other control word and group (fonts, colours, pictures) dropped; "" when the file
  // cannot be read. Plain text files are shown as they are.
  static QString RtfToHtml(const std::string& rtf);
  // Where the welcome text is looked for: beside the program, then in its help folder.
  static std::string StartupFile();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void reject() override;  // Escape does not close the window
  // Only an exiting client closes it without "Create Mailbox".
  void closeEvent(QCloseEvent* e) override;

 private:
  QTextBrowser* text_;
  widgets::PictureButton* save_;
};

}  // namespace vt::ui
