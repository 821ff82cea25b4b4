// The HTML view and editor of the letter and message windows, on QTextBrowser.
//
// Every page shown or edited, and every piece of markup pasted or dropped, passes the
// structure bound of base/html_bound.h first (nesting, tags, size).
//
// Safety: no scripts are run and nothing is fetched from the network. A resource named by
// the document (picture, style sheet) is loaded only when it is a local file on the view's
// allow-list, which the caller fills with the files the program itself wrote for the
// message shown; every other address (http, https, data, cid, a file not on the list) is
// refused, recorded and stands as an empty value (a refused picture is a transparent
// point), so that no other file is ever opened.
//
// A view may read its pages away from the window's thread (SetLoadAway): a large page is then
// read, bounded and parsed by a worker into a document of its own, which the window's thread
// installs when it is ready (DocumentComplete follows then); until then the view is empty. A page overtaken by another
// load, or whose view is gone, is dropped. A clicked link never navigates the view: it is reported through LinkClicked
// and the onLink callback, and the caller decides.
//
// Editing ("design mode") follows the named editing commands of the letter window; the
// saved markup keeps the forms the letter window looks for: a placeholder inserted by
// "InsertMarquee" is written as "<MARQUEE id=VALUE></MARQUEE>", the body's background
// colour as bgcolor=#RRGGBB (no quotes) and a background picture as background="path".
#pragma once
#include <QTextBrowser>
#include <QTextDocument>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell/dialogs.h"
#include "platform/widgets/page_pictures.h"

class QLabel;
class QPrinter;

namespace vt::widgets {

// The largest file a view reads for a page or picture it shows; a larger one is refused.
inline constexpr qint64 kMaxResourceBytes = 32 * 1024 * 1024;

class HtmlView;

class HtmlDocument : public QTextDocument {
  Q_OBJECT
 public:
  explicit HtmlDocument(HtmlView* view);
  // A document built away from the window's thread: its resources come from a copy of the
  // view's allow-list (what it refused and loaded is kept) until Attach gives it to the view.
  HtmlDocument(const QStringList& allowed, const QString& baseDir);
  void Attach(HtmlView* view);
  void clear() override;  // forgets the pictures too
  QStringList awayRefused, awayLoaded;
  // The document's pictures, decoded away from the window's thread (page_pictures.h).
  PagePictures pictures;

 protected:
  QVariant loadResource(int type, const QUrl& name) override;

 private:
  HtmlView* view_;
  QStringList allowed_;
  QString baseDir_;
};

class HtmlView : public QTextBrowser {
  Q_OBJECT
 public:
  explicit HtmlView(QWidget* parent = nullptr);
  ~HtmlView() override;

  // Pages over kAwayBytes (for a print copy also pages that name pictures) are read, bounded and parsed away from the
  // window's thread (see the top of this file); in design mode only pages read from a file: the editor is read-only and
  // takes no command until the page is installed, and Html() gives that file meanwhile.
  static constexpr qint64 kAwayBytes = 32 * 1024;
  void SetLoadAway(bool on) { away_ = on; }
  // A page is being prepared away and the view is empty until it is installed.
  bool LoadingAway() const { return job_ != nullptr; }
  // How many pages workers are preparing now, for every view (dropped ones until their step
  // ends). The exit drops them; the process's end gives them a moment to end (see
  // base/away_threads.h).
  static int PagesBeingPrepared();

  // ---- resources
  void AllowFile(const std::string& path);
  void SetAllowedFiles(const std::vector<std::string>& paths);
  void ClearAllowedFiles();
  // The local file a resource address names (relative addresses against the folder of the
  // loaded file), "" when it names none.
  QString LocalPathOf(const QUrl& url) const;
  bool IsAllowed(const QUrl& url) const;
  // Addresses refused since the last document was loaded, in the order asked for.
  const QStringList& RefusedResources() const { return refused_; }
  const QStringList& LoadedResources() const { return loaded_; }

  // ---- documents
  // Loads a local file (".htm" and ".html" as HTML, anything else as plain text); bytes
  // that are not UTF-8 are read as Windows-1252. DocumentComplete follows. False when the
  // file cannot be read (the view is then empty).
  bool Navigate(const std::string& path);
  // Navigate to the file that `write` makes (about `size` bytes): where the page is prepared
  // away, `write` runs on the worker first, else here. False when the file cannot be written
  // or read (known later for a page prepared away).
  bool NavigateAfter(const std::string& path, std::size_t size, std::function<bool()> write);
  const std::string& LoadedPath() const { return path_; }
  // Shows markup that is not in a file; relative resources resolve against baseFolder.
  void SetHtml(const std::string& html, const std::string& baseFolder = "");
  // The document's current markup in the saved form (see the top of this file).
  std::string Html() const;
  std::string Text() const;
  // Whether Save can write now (a document loaded from a file), and writing the current
  // markup over that file (replaced whole, through a temporary file).
  bool CanSave() const { return !path_.empty(); }
  bool Save();

  // What the structure bound (base/html_bound.h) did to the page shown: how many opening tags
  // it left out, and whether the page is shown as its text (a line above it then says so,
  // outside the document, unless the view edits).
  struct Bound {
    std::size_t tagsLeftOut = 0;
    bool asText = false;
  };
  const Bound& PageBound() const { return bound_; }

  // ---- editing
  void SetDesignMode(bool on);
  bool DesignMode() const { return design_; }
  // Applies a named editing command at the caret or to the selection: Bold, Italic,
  // Underline, StrikeThrough, Superscript, Subscript, JustifyLeft, JustifyCenter,
  // JustifyRight, JustifyFull, Indent, Outdent, InsertOrderedList, InsertUnOrderedList,
  // RemoveFormat, InsertHorizontalRule, ForeColor and BackColor (value: red + 256 green +
  // 65536 blue, or #RRGGBB), FontName (value: family), FontSize (value: 1 to 7, larger
  // taken as 7), InsertImage (value: path), CreateLink (value: address), InsertMarquee
  // (value: id), Cut, Copy, Paste, Delete, SelectAll, Undo, Redo. Names ignore case.
  // False for an unknown command or one refused (editing commands outside design mode).
  bool ExecCommand(const std::string& command, const std::string& value = "");

  // ---- printing
  bool Print(QPrinter* printer);
  // The print dialog, then printing; false when cancelled.
  bool PrintWithDialog();

  // Called with every clicked link (also signalled by LinkClicked).
  std::function<void(const std::string& url)> onLink;

  // Used by the document: loads an allowed resource or records the refusal.
  QVariant LoadAllowed(int type, const QUrl& url);

 Q_SIGNALS:
  void LinkClicked(const QString& url);
  void DocumentComplete(const QString& path);
  void ResourceRefused(const QString& url);
  // Every editing command ExecCommand carried out, with its value.
  void CommandRun(const QString& command, const QString& value);

 protected:
  void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
  void resizeEvent(QResizeEvent* event) override;
  // A copy of the selection has its text as written (long_lines.h).
  QMimeData* createMimeDataFromSelection() const override;

 public:
  struct PageJob;  // a page prepared away (html_view.cpp)

 private:
  void ResetDocumentState();
  void LoadMarkup(const std::string& page);
  bool StartAway(const std::string& pathOrHtml, bool fromFile, qint64 size, std::function<bool()> write = {},
                 bool pictures = false);
  static std::unique_ptr<HtmlDocument> PrepareAway(PageJob& job);
  void Install(const std::shared_ptr<PageJob>& job, std::unique_ptr<HtmlDocument> handed);
  friend class HtmlDocument;  // shows the pictures a worker decoded (PicturesArrived)
  // A print copy prepares its pages with pictures away too.
  friend HtmlView* NewPrintCopy(QWidget* parent, int16_t& pending, PrintSettings& settings);
  void PicturesArrived();
  void SetDocumentOf(HtmlDocument* doc);
  void ShowBackground();
  void ShowTextNotice();
  Bound bound_;
  QLabel* textNotice_ = nullptr;  // the line above a page shown as its text
  HtmlDocument* doc_;
  QString background_;
  QString bodyColor_;  // the body's bgcolor as loaded (RRGGBB), "" when none
  std::string path_;
  QString baseDir_;
  QStringList allowed_;
  QStringList refused_;
  QStringList loaded_;
  bool design_ = false;
  bool loading_ = false;          // a document is being loaded (not edited)
  bool away_ = false;             // large pages are prepared away from the window's thread
  bool picturesAway_ = false;     // pages with pictures too (a print copy)
  std::shared_ptr<PageJob> job_;  // the page being prepared away, if any
  QString releasedOn_;            // the address of the link under the mouse while a click ends
};

// The hidden print copy of a window's document (a large one prepared away from the window's
// thread, LoadingAway then): once a document it was given has loaded while `pending` is 1, `pending` goes back to 0 and
// the document is printed after the print dialog (whose choices are kept in `settings` for the next print). `pending`
// and `settings` belong to the window that owns `parent`, and outlive the view.
HtmlView* NewPrintCopy(QWidget* parent, int16_t& pending, PrintSettings& settings);

}  // namespace vt::widgets
