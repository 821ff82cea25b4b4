#include "platform/widgets/page_pictures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "base/away_threads.h"
#include "base/file_system.h"

namespace vt::widgets {

struct PagePictures::Picture {
  QString path;            // the allowed file ("" until the document asked for it)
  QSize declared{-1, -1};  // the largest width and height the references give (-1: none)
  QString alt;
  enum State { Noted, Asked, Decoding, Ready } state = Noted;  // Decoding: by a worker
  QImage image;                                                // made away from the window's thread
  QPixmap shown;                                               // the image as the window's thread keeps it
};

namespace {

// The largest file a picture is read from (as HtmlView reads every resource).
constexpr std::size_t kMostPictureBytes = 32u * 1024 * 1024;

// The picture workers that run; the end of the application object closes the hand-over, past
// which nothing is posted to it.
struct Workers {
  std::mutex mutex;
  std::condition_variable ended;  // a worker ended
  int running = 0;
  bool closed = false;
  std::atomic<bool> closing{false};  // the application object is ending: workers stop at the next picture
  // Each running worker's drop: the application's quit sets them all, and each worker stops
  // at its next picture and hands nothing over, so that the client's end does not wait for
  // pictures no window will show.
  std::vector<std::weak_ptr<std::atomic<bool>>> drops;
};
Workers& TheWorkers() {
  static Workers* w = new Workers;  // outlives every worker
  return *w;
}

bool OnWindowThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && app->thread() == QThread::currentThread();
}

// A picture's bytes, read by the picture reader, that end the read as soon as `stop` is set.
class StoppableBuffer : public QBuffer {
 public:
  StoppableBuffer(QByteArray* bytes, const std::atomic<bool>* stop) : QBuffer(bytes), stop_(stop) {}

 protected:
  qint64 readData(char* data, qint64 most) override {
    if (stop_ && stop_->load(std::memory_order_relaxed)) return -1;
    return QBuffer::readData(data, most);
  }

 private:
  const std::atomic<bool>* stop_;
};

QSize FitInto(QSize size, QSize bound) {
  if (size.width() <= bound.width() && size.height() <= bound.height()) return size;
  const double scale = std::min(static_cast<double>(bound.width()) / size.width(),
                                static_cast<double>(bound.height()) / size.height());
  return QSize(std::clamp(static_cast<int>(std::lround(size.width() * scale)), 1, bound.width()),
               std::clamp(static_cast<int>(std::lround(size.height() * scale)), 1, bound.height()));
}

// The size a picture is shown at: what the page gives, the missing side from the picture's
// own shape, nothing given: the picture's own size; bounded.
QSize ShownSize(QSize declared, QSize natural, QSize bound) {
  const bool known = natural.isValid() && !natural.isEmpty();
  int w = declared.width(), h = declared.height();
  if (w < 0 && h < 0) {
    if (!known) return QSize(std::min(bound.width(), 120), std::min(bound.height(), 40));
    w = natural.width();
    h = natural.height();
  } else if (w < 0) {
    w = known ? static_cast<int>(static_cast<double>(h) * natural.width() / natural.height()) : h;
  } else if (h < 0) {
    h = known ? static_cast<int>(static_cast<double>(w) * natural.height() / natural.width()) : w;
  }
  return FitInto(QSize(std::max(1, w), std::max(1, h)), bound);
}

// A box standing for a picture not shown: its frame and its alternative text.
QImage Box(QSize size, const QString& alt, std::uint64_t& budget) {
  const std::uint64_t pixels = static_cast<std::uint64_t>(size.width()) * static_cast<std::uint64_t>(size.height());
  if (pixels > budget) size = QSize(8, 8);  // drawn to its size by the layout
  budget -= std::min(budget, pixels);
  QImage box(size, QImage::Format_ARGB32_Premultiplied);
  box.fill(QColor(240, 240, 240));
  QPainter p(&box);
  p.setPen(QColor(160, 160, 160));
  p.drawRect(box.rect().adjusted(0, 0, -1, -1));
  if (!alt.isEmpty() && size.width() > 12 && size.height() > 12) {
    QFont font = p.font();
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(QColor(80, 80, 80));
    p.drawText(box.rect().adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, alt);
  }
  return box;
}

struct Wanted {
  QUrl url;
  QString path, alt;
  QSize declared;
};

// The image of one picture at the size it is shown at, or its box; runs on any thread.
QImage MakeImage(const Wanted& w, QSize bound, const std::atomic<bool>* stop, std::uint64_t& budget) {
  std::string read;
  QSize natural;
  if (modTools::ReadChosenFile(w.path.toStdString(), read, kMostPictureBytes, stop) == modTools::ChosenRead::Read) {
    QByteArray bytes(read.data(), static_cast<qsizetype>(read.size()));
    read = {};
    StoppableBuffer buffer(&bytes, stop);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    natural = reader.size();
    const QSize shown = ShownSize(w.declared, natural, bound);
    const std::uint64_t pixels = natural.isValid() ? static_cast<std::uint64_t>(natural.width()) *
                                                         static_cast<std::uint64_t>(natural.height())
                                                   : 0;
    // Decoded no larger than the picture is: the layout draws it to the size it is shown at.
    const QSize target = shown.width() >= natural.width() || shown.height() >= natural.height() ? natural : shown;
    const std::uint64_t kept = static_cast<std::uint64_t>(target.width()) * static_cast<std::uint64_t>(target.height());
    if (natural.isValid() && !natural.isEmpty() && pixels <= MostPicturePixels() && kept <= budget) {
      if (target != natural) reader.setScaledSize(target);
      QImage image = reader.read();
      if (!image.isNull()) {
        budget -= kept;
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                             : QImage::Format_RGB32);
      }
    }
  }
  return Box(ShownSize(w.declared, natural, bound), w.alt, budget);
}

QImage EmptyPoint() {
  static const QImage point = [] {
    QImage p(1, 1, QImage::Format_ARGB32_Premultiplied);
    p.fill(Qt::transparent);
    return p;
  }();
  return point;
}
}  // namespace

std::uint64_t MostPicturePixels() {
  // What the picture reader allocates at most for a decoded picture, at four bytes a pixel.
  return (static_cast<std::uint64_t>(std::max(QImageReader::allocationLimit(), 1)) << 20) / 4;
}

int PicturesBeingDecoded() {
  Workers& w = TheWorkers();
  std::lock_guard<std::mutex> lock(w.mutex);
  return w.running;
}

PagePictures::PagePictures() : stop_(std::make_shared<std::atomic<bool>>(false)) {}

PagePictures::~PagePictures() { stop_->store(true); }

void PagePictures::Clear() {
  stop_->store(true);
  stop_ = std::make_shared<std::atomic<bool>>(false);
  pictures_.clear();
  spent_ = 0;
  scheduled_ = false;
}

int PagePictures::Done() const {
  return static_cast<int>(std::count_if(pictures_.begin(), pictures_.end(),
                                        [](const auto& p) { return p.second->state == Picture::Ready; }));
}

void PagePictures::Collect(QTextDocument* doc) {
  struct Reference {
    int position, length;
    QTextImageFormat format;
    bool bounded;
  };
  std::vector<Reference> references;
  std::vector<QUrl> order;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (!f.isValid() || !f.charFormat().isImageFormat()) continue;
      QTextImageFormat format = f.charFormat().toImageFormat();
      const QUrl url = doc->baseUrl().resolved(QUrl::fromEncoded(format.name().toUtf8()));
      if (url.scheme() == QLatin1String("vt-placeholder")) continue;
      const bool hasW = format.hasProperty(QTextFormat::ImageWidth),
                 hasH = format.hasProperty(QTextFormat::ImageHeight);
      QSize declared(hasW ? std::max(1, qRound(format.width())) : -1, hasH ? std::max(1, qRound(format.height())) : -1);
      // Bounded before the layout: both sides in their proportion, a single one alone.
      QSize bounded = declared;
      if (hasW && hasH)
        bounded = FitInto(declared, bound_);
      else if (hasW)
        bounded.setWidth(std::min(declared.width(), bound_.width()));
      else if (hasH)
        bounded.setHeight(std::min(declared.height(), bound_.height()));
      const bool changed = bounded != declared;
      if (changed) {
        if (hasW) format.setWidth(bounded.width());
        if (hasH) format.setHeight(bounded.height());
      }
      references.push_back({f.position(), f.length(), format, changed});
      std::shared_ptr<Picture>& p = pictures_[url];
      if (!p) {
        p = std::make_shared<Picture>();
        p->declared = bounded;
        order.push_back(url);
      } else {
        p->declared = p->declared.expandedTo(bounded);
      }
      if (p->alt.isEmpty()) p->alt = format.property(QTextFormat::ImageAltText).toString();
    }
  if (std::any_of(references.begin(), references.end(), [](const Reference& r) { return r.bounded; })) {
    const bool undo = doc->isUndoRedoEnabled(), modified = doc->isModified();
    doc->setUndoRedoEnabled(false);
    QTextCursor cursor(doc);
    for (const Reference& r : references) {
      if (!r.bounded) continue;
      cursor.setPosition(r.position);
      cursor.setPosition(r.position + r.length, QTextCursor::KeepAnchor);
      cursor.setCharFormat(r.format);
    }
    doc->setUndoRedoEnabled(undo);
    doc->setModified(modified);
  }
  // Asked of the document, which records a refusal and, for an allowed one, comes back to Value.
  for (const QUrl& url : order) (void)doc->resource(QTextDocument::ImageResource, url);
}

QVariant PagePictures::Value(QTextDocument* doc, const QUrl& url, const QString& path, bool& first) {
  std::shared_ptr<Picture>& p = pictures_[url];
  first = !p || p->path.isEmpty();
  if (!p) p = std::make_shared<Picture>();
  p->path = path;
  const bool window = OnWindowThread();
  if (p->state != Picture::Ready && !window) {
    // Away from the window's thread: decoded here and now.
    const Wanted w{url, p->path, p->alt, p->declared};
    std::uint64_t budget = kMostPagePicturePixels - std::min(spent_, kMostPagePicturePixels);
    p->image = MakeImage(w, bound_, stop_.get(), budget);
    spent_ = kMostPagePicturePixels - budget;
    p->state = Picture::Ready;
  }
  if (p->state == Picture::Ready) {
    if (!window) return p->image;
    if (p->shown.isNull()) p->shown = QPixmap::fromImage(std::move(p->image));
    p->image = QImage();
    doc->addResource(QTextDocument::ImageResource, url, p->shown);  // every layout and paint reuses it
    return p->shown;
  }
  if (p->state == Picture::Noted) {
    p->state = Picture::Asked;
    if (!scheduled_) {
      // The pictures asked for in this turn go to one worker.
      scheduled_ = true;
      QPointer<QTextDocument> d(doc);
      const std::shared_ptr<std::atomic<bool>> stop = stop_;
      QMetaObject::invokeMethod(
          doc,
          [this, d, stop] {
            if (d && !stop->load()) StartWorker(d);
          },
          Qt::QueuedConnection);
    }
  }
  return EmptyPoint();  // not kept: asked again once the picture is there
}

void PagePictures::StartWorker(QTextDocument* doc) {
  scheduled_ = false;
  auto wanted = std::make_shared<std::vector<Wanted>>();
  for (const auto& [url, p] : pictures_)
    if (p->state == Picture::Asked) {
      wanted->push_back({url, p->path, p->alt, p->declared});
      p->state = Picture::Decoding;
    }
  if (wanted->empty()) return;
  Workers& workers = TheWorkers();
  const auto dropped = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> lock(workers.mutex);
    if (workers.closed) return;
    ++workers.running;
    workers.drops.push_back(dropped);
  }
  static const bool once = [] {
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
      Workers& w = TheWorkers();
      std::lock_guard<std::mutex> lock(w.mutex);
      for (const auto& d : w.drops)
        if (auto flag = d.lock()) flag->store(true);
      w.drops.clear();
    });
    qAddPostRoutine([] {
      // The application object ends: nothing is handed to it any more, and a worker still at a
      // picture (its document gone, so its read stops) ends before the fonts and the picture
      // readers it may use go with the application. The client's own end waits for its
      // workers before this (base/away_threads.h), or ends the process first.
      Workers& w = TheWorkers();
      std::unique_lock<std::mutex> lock(w.mutex);
      w.closed = true;
      w.closing.store(true);
      w.ended.wait(lock, [&w] { return w.running == 0; });
    });
    return true;
  }();
  (void)once;
  const std::shared_ptr<std::atomic<bool>> stop = stop_;
  const QSize bound = bound_;
  const std::uint64_t budget = kMostPagePicturePixels - std::min(spent_, kMostPagePicturePixels);
  QPointer<QTextDocument> d(doc);
  vt::StartAwayThread("vt-pictures", [this, d, stop, dropped, bound, budget, wanted] {
    auto made = std::make_shared<std::vector<QImage>>();
    std::uint64_t left = budget;
    for (const Wanted& w : *wanted) {
      if (stop->load() || dropped->load() || TheWorkers().closing.load()) break;
      made->push_back(MakeImage(w, bound, stop.get(), left));
    }
    Workers& workers = TheWorkers();
    std::lock_guard<std::mutex> lock(workers.mutex);
    std::erase_if(workers.drops, [](const auto& flag) { return flag.expired(); });
    if (!workers.closed && !stop->load() && !dropped->load())
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [this, d, stop, wanted, made, spent = budget - left] {
            // The document still stands and was not cleared: its pictures are there.
            if (!d || stop->load() || made->size() != wanted->size()) return;
            for (std::size_t i = 0; i < wanted->size(); ++i) {
              auto it = pictures_.find((*wanted)[i].url);
              if (it == pictures_.end() || it->second->state != Picture::Decoding) continue;
              it->second->image = std::move((*made)[i]);
              it->second->state = Picture::Ready;
            }
            spent_ += spent;
            if (onArrived) onArrived();
          },
          Qt::QueuedConnection);
    --workers.running;
    workers.ended.notify_all();
  });
}

QSize PictureBoundOf(const QWidget* view) {
  QSize bound = view->size();
  if (const QScreen* screen = view->screen()) bound = bound.expandedTo(screen->availableSize());
  return bound.expandedTo(QSize(640, 480));
}

bool MayShowPictures(const QByteArray& markup) {
  const QByteArray lower = markup.toLower();
  return lower.contains("<img") || lower.contains("background");
}

}  // namespace vt::widgets
