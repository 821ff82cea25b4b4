// The pictures of a page shown by an HTML view (html_view.h).
//
// A picture costs its pixels, not its bytes: each distinct picture of a document is decoded
// once, never on the window's thread, straight to the size it is shown at (the largest a
// reference asks for, at most the picture's own and at most the view's bound), and the
// document then holds the decoded image, which every layout and paint reuse. A picture of more
// than MostPicturePixels(), one that does not decode, or one past what the page's pictures may
// take together, shows as a box of the size the page gives it (bounded by the view) with its
// alternative text. Widths and heights a page gives beyond the view's bound are bounded
// before the layout.
//
// Where the document is prepared away from the window's thread, its pictures are decoded
// there before it is handed over. On the window's thread a picture not decoded yet stands as
// an empty point while a worker decodes it with the others asked for in the same turn; the
// document is laid out again once they are there. A document cleared or gone stops its
// worker at its next read; the client's end gives such a worker a moment to end (see
// base/away_threads.h).
#pragma once
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QTextDocument;
class QWidget;

namespace vt::widgets {

// The most pixels a picture may have to be decoded (what the picture reader holds); a larger
// one is shown as a box.
std::uint64_t MostPicturePixels();
// What the shown pictures of one page take together at most, in pixels; past it a picture is
// a small box drawn to its size.
inline constexpr std::uint64_t kMostPagePicturePixels = std::uint64_t{32} << 20;

// How many picture workers run now (for the exit, which waits for none).
int PicturesBeingDecoded();
// The largest size a view shows a picture at: the view's size, at least the screen's.
QSize PictureBoundOf(const QWidget* view);
// Whether a page may show a picture (it names one), read before the page is parsed.
bool MayShowPictures(const QByteArray& markup);

class PagePictures {
 public:
  PagePictures();
  ~PagePictures();
  PagePictures(const PagePictures&) = delete;
  PagePictures& operator=(const PagePictures&) = delete;

  // The largest size a picture is shown at; set before the document is loaded.
  void SetBound(QSize bound) { bound_ = bound; }
  QSize Bound() const { return bound_; }
  // Called on the document's thread when pictures decoded by a worker arrived.
  std::function<void()> onArrived;

  // Notes the pictures `doc` refers to, with the largest size a reference gives each, and
  // bounds each reference's width and height (the document is edited: only while it is being
  // loaded). Each is then asked of the document, whose resource loading records a refusal and
  // comes back to Value for an allowed one: on a worker it is decoded there and then.
  void Collect(QTextDocument* doc);

  // The value of an allowed picture read from `path` for `doc`: the decoded image (a pixmap on
  // the window's thread, kept with the document), or, while a worker decodes it, an empty
  // point that is not kept. `first`: the document had not asked for it before.
  QVariant Value(QTextDocument* doc, const QUrl& url, const QString& path, bool& first);

  // The worker preparing the document stops decoding once `flag` is set.
  void StopWhen(std::shared_ptr<std::atomic<bool>> flag) { stop_ = std::move(flag); }
  // Forgets every picture and stops the worker decoding them.
  void Clear();
  // How many distinct pictures were decoded or made boxes for, since the last Clear.
  int Done() const;

  struct Picture;

 private:
  void StartWorker(QTextDocument* doc);
  QSize bound_{1024, 768};
  std::map<QUrl, std::shared_ptr<Picture>> pictures_;
  std::uint64_t spent_ = 0;  // pixels of the images made
  bool scheduled_ = false;
  std::shared_ptr<std::atomic<bool>> stop_;
};

}  // namespace vt::widgets
