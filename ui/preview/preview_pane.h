// The preview pane of the main window: the heading (subject, sender or recipients, two
// dates), the body of the message of the message list's first selected row, and its
// attachment list. A 500 ms tick compares the key of that row with the key on show
// (the main window's preview.key) and draws only when they differ; storing a key that no
// row has forces the next tick to draw.
//
// A mail signed through its Sender on behalf of the sender it shows has "<signer> on behalf of
// <sender>" in the heading in place of the sender ("Signed by <signer> on behalf of <sender>"
// in its tool tip).
//
// Drawing a received mail makes its HTML safe (nothing that runs, loads or frames; the web
// links of a sender who is no contact of the mailbox disabled unless the mail's folder
// allows links), marks the mail read and queues the read receipt it asked for. Once a
// page is on show nothing navigates inside the pane: "http://", "https://" and "mailto:"
// links go to the system, anything else is dropped.
//
// The pane works from the headless main window's models (the message list, the preview
// key and flags, the notebook check mark) and the record collections, so that it is
// tested without the rest of the window. The window places its three parts.
#pragma once
#include <QObject>
#include <QRect>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QFrame;
class QLabel;
class QWidget;

namespace vt {
class MainWindow;
}
namespace vt::widgets {
class HtmlView;
}

namespace vt::ui {

class AttachmentList;

// The text shortened to fit a width (twips) as measured by `measure`: unchanged when it
// fits; else built one character at a time, and at the first overflow its last four
// characters are dropped and "..." appended (overflow within the first three characters
// gives the built text without dots).
std::string SizeText(const std::string& text, int32_t width, const std::function<int32_t(const std::string&)>& measure);

class PreviewPane : public QObject {
  Q_OBJECT

 public:
  // host: the parent of the pane's widgets (may be null in tests).
  PreviewPane(MainWindow& models, QWidget* host);
  ~PreviewPane() override;

  // The 500 ms tick: one draw decision while the ready flag is 1.
  void tmrPreviewTimer();
  // Fills and lays out the heading for the first selected row (also run by every layout
  // of the window, so the heading follows its width).
  void PreviewDrawHeading();
  void PreviewHideHeading();
  // Edit > Copy (Ctrl+C): copies the preview's selection when the body is on show; the
  // window puts the action in its Edit menu.
  void EditCopy();
  QAction* mnuEditCopy() const { return mnuEditCopy_; }

  // Places the heading, the body and the attachment list (pixels of the host).
  void Place(const QRect& heading, bool headingVisible, const QRect& body, const QRect& files);

  QFrame* fmePreview() const { return fmePreview_; }
  widgets::HtmlView* WebBrowser1() const { return WebBrowser1_; }
  AttachmentList* lstFiles() const { return files_; }
  QTimer& tmrPreview() { return tmrPreview_; }
  // The eight heading labels.
  QLabel* fmePreviewSubjectLabel() const { return labels_[0]; }
  QLabel* fmePreviewSubject() const { return labels_[1]; }
  QLabel* fmePreviewSentLabel() const { return labels_[2]; }
  QLabel* fmePreviewSent() const { return labels_[3]; }
  QLabel* fmePreviewNameLabel() const { return labels_[4]; }
  QLabel* fmePreviewName() const { return labels_[5]; }
  QLabel* fmePreviewReceivedLabel() const { return labels_[6]; }
  QLabel* fmePreviewReceived() const { return labels_[7]; }
  bool HeadingShown() const { return headingShown_; }

  // 0 from the moment a file is handed to the body until it reports the document complete.
  int16_t mPreviewLoaded = 0;
  // The preview file last handed to the body ("" when none).
  const std::string& PreviewPath() const { return path_; }

  // The window's layout, run when the attachment list is shown or hidden.
  std::function<void()> DoResize;

 protected:
  // The heading follows the width of its frame.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PreviewDraw();
  void PreviewClear();
  void HideFiles();
  void Navigate(const std::string& path, const std::vector<std::string>& allowed);
  void OnLink(const std::string& url);
  int32_t HeadingWidth() const;
  MainWindow& models_;
  QFrame* fmePreview_ = nullptr;
  QLabel* labels_[8] = {};
  // Design geometry of the labels in twips (left, top, width, height).
  int32_t left_[8] = {}, top_[8] = {}, width_[8] = {};
  widgets::HtmlView* WebBrowser1_ = nullptr;
  AttachmentList* files_ = nullptr;
  QTimer tmrPreview_;
  QAction* mnuEditCopy_ = nullptr;
  std::string path_;
  bool showsEmptyPage_ = false;  // the body holds the empty page PreviewClear loads
  // The signer of the mail drawn last (onBehalfKey_) when it was signed on behalf of the
  // sender it shows (modApplication::SignedOnBehalfBy); "" otherwise.
  std::string onBehalf_, onBehalfKey_;
  bool headingShown_ = false;
};

}  // namespace vt::ui
