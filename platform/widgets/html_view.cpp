#include "platform/widgets/html_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "base/atomic_write.h"
#include "base/away_threads.h"
#include "base/file_system.h"
#include "base/html_bound.h"
#include "base/text.h"
#include "platform/widgets/colors.h"
#include "platform/widgets/long_lines.h"
#include "platform/widgets/qt_dialogs.h"

namespace vt::widgets {

namespace {
const QString kPlaceholderScheme = QStringLiteral("vt-placeholder");

bool ReadBytes(const QString& path, QByteArray& out) {
  std::string bytes;
  if (modTools::ReadChosenFile(path.toStdString(), bytes, kMaxResourceBytes) != modTools::ChosenRead::Read)
    return false;
  out = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return true;
}

std::string DecodeBytes(const QByteArray& bytes) {
  return vt::DecodeStoredText(std::string_view(bytes.constData(), bytes.size()));
}
QString Decode(const QByteArray& bytes) { return QString::fromStdString(DecodeBytes(bytes)); }

bool ParseColor(const std::string& value, QColor& out) {
  QString v = QString::fromStdString(value).trimmed();
  if (v.startsWith('#')) {
    QColor c = QColor::fromString(v);
    if (!c.isValid()) return false;
    out = c;
    return true;
  }
  bool ok = false;
  long n = v.toLong(&ok);
  if (!ok || n < 0 || n > 0xFFFFFF) return false;
  out = ColorFromRgb(static_cast<int32_t>(n));
  return true;
}
}  // namespace

// ---------------------------------------------------------------- quoted blocks
// The editor turns a BLOCKQUOTE into margins and keeps no quote of its own. So that a quote
// survives editing and saving, every block inside one carries its depth as the block's user
// state (1 for a quote, 2 for a quote inside it ...), and the saved markup puts the marked
// blocks back inside bordered quote blocks.
namespace {
const QString kQuoteOpen = QStringLiteral(
    "<BLOCKQUOTE style='PADDING-LEFT: 5px; MARGIN-LEFT: 5px; BORDER-LEFT: #0000ff 2px solid'>");
constexpr int kFirstMark = 1 << 20;  // the marks a load gives block elements count up from here

bool IsBlockElement(const QString& lowerName) {
  static const QStringList names = {QStringLiteral("p"),   QStringLiteral("div"),       QStringLiteral("li"),
                                    QStringLiteral("pre"), QStringLiteral("h1"),        QStringLiteral("h2"),
                                    QStringLiteral("h3"),  QStringLiteral("h4"),        QStringLiteral("h5"),
                                    QStringLiteral("h6"),  QStringLiteral("blockquote")};
  return names.contains(lowerName);
}

// The markup with a mark (a user state) on every block element; depthOf[mark - kFirstMark]
// is how many quotes hold that element.
QString MarkBlocks(const QString& html, std::vector<int>& depthOf) {
  static const QRegularExpression tag(QStringLiteral("<(/?)([a-zA-Z][a-zA-Z0-9]*)([^<>]*)>"));
  static const QRegularExpression style(QStringLiteral("\\bstyle\\s*=\\s*[\"']"),
                                        QRegularExpression::CaseInsensitiveOption);
  if (!html.contains(QStringLiteral("<blockquote"), Qt::CaseInsensitive)) return html;
  QString out;
  out.reserve(html.size() + html.size() / 8);
  qsizetype from = 0;
  int depth = 0;
  for (auto it = tag.globalMatch(html); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString name = m.captured(2).toLower();
    const bool closing = !m.captured(1).isEmpty();
    if (name == QLatin1String("blockquote")) {
      if (closing) {
        depth = std::max(0, depth - 1);
        continue;
      }
      ++depth;
    } else if (closing || !IsBlockElement(name)) {
      continue;
    }
    const QString mark = QStringLiteral("-qt-user-state:") +
                         QString::number(kFirstMark + static_cast<int>(depthOf.size())) + ';';
    depthOf.push_back(depth);
    QString attrs = m.captured(3);
    const QRegularExpressionMatch st = style.match(attrs);
    if (st.hasMatch())
      attrs.insert(st.capturedEnd(0), mark);
    else
      attrs.prepend(QStringLiteral(" style=\"") + mark + '"');
    out += QStringView(html).mid(from, m.capturedStart(3) - from);
    out += attrs;
    from = m.capturedEnd(3);
  }
  out += QStringView(html).mid(from);
  return out;
}

// Turns the load's marks into quote depths; a block the markup gave no element of its own
// (text straight inside a quote) takes the depth of the block before it.
void DepthsFromMarks(QTextDocument* doc, const std::vector<int>& depthOf) {
  int depth = 0;
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
    const int s = b.userState();
    if (s >= kFirstMark && s - kFirstMark < static_cast<int>(depthOf.size())) depth = depthOf[s - kFirstMark];
    b.setUserState(depth > 0 ? depth : -1);
  }
}

// A block the editing made (Return inside a quote, a paste) continues the quote of the
// block before it, as it continues that block's margins.
void ContinueQuotes(QTextDocument* doc, int position, int added) {
  QTextBlock b = doc->findBlock(position);
  const QTextBlock last = doc->findBlock(position + added);
  for (; b.isValid(); b = b.next()) {
    const QTextBlock before = b.previous();
    if (b.userState() < 0 && before.isValid() && before.userState() > 0 &&
        b.blockFormat().leftMargin() == before.blockFormat().leftMargin())
      b.setUserState(before.userState());
    if (b == last) break;
  }
}

// The exported body with the marked blocks inside quote blocks again. The exporter writes
// each block (and each list or table, whose blocks sit on lines of their own) from the start
// of a line; a quoted one loses the margins the quote gave it, which the quote block gives.
QString QuoteMarkedBlocks(const QString& html) {
  static const QRegularExpression state(QStringLiteral("\\s?-qt-user-state:(-?\\d+);?"));
  static const QRegularExpression margin(QStringLiteral("\\s?margin-(?:left|right):\\s?-?[0-9.]+px;?"));
  static const QRegularExpression opens(QStringLiteral("<(?:table|ul|ol)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression closes(QStringLiteral("</(?:table|ul|ol)>"),
                                         QRegularExpression::CaseInsensitiveOption);
  if (!html.contains(QStringLiteral("-qt-user-state:"))) return html;
  const qsizetype bodyTag = html.indexOf(QStringLiteral("<body"), 0, Qt::CaseInsensitive);
  const qsizetype start = bodyTag < 0 ? -1 : html.indexOf('>', bodyTag);
  const qsizetype end = html.lastIndexOf(QStringLiteral("</body>"), -1, Qt::CaseInsensitive);
  if (start < 0 || end < start) return QString(html).remove(state);
  const QStringList lines = html.mid(start + 1, end - start - 1).split('\n');
  QString body;
  int open = 0;  // quote blocks open in body
  bool first = true;
  for (qsizetype i = 0; i < lines.size();) {
    // One unit: a block, or a whole list or table.
    QString unit = lines[i++];
    int nesting = static_cast<int>(unit.count(opens) - unit.count(closes));
    while (nesting > 0 && i < lines.size()) {
      unit += '\n' + lines[i];
      nesting += static_cast<int>(lines[i].count(opens) - lines[i].count(closes));
      ++i;
    }
    const QRegularExpressionMatch m = state.match(unit);
    const int depth = m.hasMatch() ? std::max(0, m.captured(1).toInt()) : (unit.trimmed().isEmpty() ? open : 0);
    for (; open > depth; --open) body += QStringLiteral("</BLOCKQUOTE>");
    for (; open < depth; ++open) body += kQuoteOpen;
    if (depth > 0) unit.remove(margin);
    unit.remove(state);
    if (!first) body += '\n';
    first = false;
    body += unit;
  }
  for (; open > 0; --open) body += QStringLiteral("</BLOCKQUOTE>");
  return html.left(start + 1) + body + html.mid(end);
}
}  // namespace

// ---------------------------------------------------------------- document
namespace {
QString LocalPathIn(const QString& baseDir, const QUrl& url) {
  if (url.isLocalFile()) return url.toLocalFile();
  if (!url.scheme().isEmpty() || !url.host().isEmpty()) return {};
  QString p = url.path();
  if (p.isEmpty()) return {};
  if (QDir::isAbsolutePath(p)) return p;
  if (baseDir.isEmpty()) return {};
  return QDir(baseDir).filePath(p);
}

bool AllowedIn(const QStringList& allowed, const QString& baseDir, const QUrl& url) {
  QString p = LocalPathIn(baseDir, url);
  if (p.isEmpty()) return false;
  QFileInfo fi(p);
  if (!fi.isFile()) return false;
  QString canon = fi.canonicalFilePath();
  if (canon.isEmpty()) return false;
  for (const QString& a : allowed)
    if (QFileInfo(a).canonicalFilePath() == canon) return true;
  return false;
}

// A resource of `doc` that the allow-list admits, read and kept with the document, or a value
// of the asked kind that stands for nothing (recorded in `refused`; `newRefusal` set when it
// was not there yet). Runs on the thread of the document.
QVariant LoadResourceIn(HtmlDocument* doc, const QStringList& allowed, const QString& baseDir, int type,
                        const QUrl& url, QStringList& refused, QStringList& loaded, bool& newRefusal) {
  newRefusal = false;
  if (url.scheme() == kPlaceholderScheme) {
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(QColor(200, 200, 200));
    return img;
  }
  QByteArray bytes;
  if (!AllowedIn(allowed, baseDir, url) || !ReadBytes(LocalPathIn(baseDir, url), bytes)) {
    QString u = url.toString();
    if (!refused.contains(u)) {
      refused << u;
      newRefusal = true;
    }
    // A value of the asked kind that stands for nothing: given no value at all, the text
    // document would open the address named in the page by itself.
    QVariant none;
    if (type == QTextDocument::ImageResource) {
      QImage blank(1, 1, QImage::Format_ARGB32);
      blank.fill(Qt::transparent);
      none = blank;
    } else {
      none = QString();
    }
    doc->addResource(type, url, none);
    return none;
  }
  if (type == QTextDocument::ImageResource) {
    // Decoded away from the window's thread, once for the document (page_pictures.h).
    bool first = false;
    QVariant picture = doc->pictures.Value(doc, url, LocalPathIn(baseDir, url), first);
    if (first) loaded << url.toString();
    return picture;
  }
  loaded << url.toString();
  QVariant r;
  switch (type) {
    case QTextDocument::HtmlResource: r = QString::fromStdString(vt::BoundHtml(DecodeBytes(bytes)).html); break;
    case QTextDocument::StyleSheetResource:
    case QTextDocument::MarkdownResource: r = Decode(bytes); break;
    default: r = bytes; break;
  }
  // Kept with the document, so that it is read once.
  doc->addResource(type, url, r);
  return r;
}
}  // namespace

HtmlDocument::HtmlDocument(HtmlView* view) : QTextDocument(view), view_(view) {
  // Nothing falls through to a process-wide resource provider.
  setResourceProvider([](const QUrl&) { return QVariant(); });
  pictures.onArrived = [this] {
    if (view_) view_->PicturesArrived();
  };
}

void HtmlDocument::clear() {
  pictures.Clear();
  QTextDocument::clear();
}

HtmlDocument::HtmlDocument(const QStringList& allowed, const QString& baseDir)
    : QTextDocument(nullptr), view_(nullptr), allowed_(allowed), baseDir_(baseDir) {
  setResourceProvider([](const QUrl&) { return QVariant(); });
}

void HtmlDocument::Attach(HtmlView* view) {
  view_ = view;
  setParent(view);
  pictures.onArrived = [this] {
    if (view_) view_->PicturesArrived();
  };
}

QVariant HtmlDocument::loadResource(int type, const QUrl& name) {
  if (view_) return view_->LoadAllowed(type, name);
  bool newRefusal = false;
  return LoadResourceIn(this, allowed_, baseDir_, type, name, awayRefused, awayLoaded, newRefusal);
}

// ---------------------------------------------------------------- view
HtmlView::HtmlView(QWidget* parent) : QTextBrowser(parent), doc_(new HtmlDocument(this)) {
  setDocument(doc_);
  setOpenLinks(false);
  setOpenExternalLinks(false);
  setUndoRedoEnabled(true);
  SetDesignMode(false);
  KeepMarksOutOfTyping(this);
  connect(doc_, &QTextDocument::contentsChange, this, [this](int position, int, int added) {
    if (!loading_) ContinueQuotes(doc_, position, added);
  });
  connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
    // The address as the page writes it: the URL form would carry characters that a URL
    // cannot hold as they are ('"', blanks) percent-encoded. A link reached by the
    // keyboard has only the URL form.
    QString u = !releasedOn_.isEmpty() && QUrl(releasedOn_) == url ? releasedOn_ : url.toString();
    Q_EMIT LinkClicked(u);
    if (onLink) onLink(u.toStdString());
  });
}

void HtmlView::doSetSource(const QUrl&, QTextDocument::ResourceType) {
  // The view never navigates by itself.
}

void HtmlView::mouseReleaseEvent(QMouseEvent* event) {
  // A click on a link is reported while the release is handled.
  releasedOn_ = anchorAt(event->position().toPoint());
  QTextBrowser::mouseReleaseEvent(event);
  releasedOn_.clear();
}

void HtmlView::AllowFile(const std::string& path) {
  if (!path.empty()) allowed_ << QString::fromStdString(path);
}

void HtmlView::SetAllowedFiles(const std::vector<std::string>& paths) {
  allowed_.clear();
  for (const auto& p : paths) AllowFile(p);
}

void HtmlView::ClearAllowedFiles() { allowed_.clear(); }

QString HtmlView::LocalPathOf(const QUrl& url) const { return LocalPathIn(baseDir_, url); }

bool HtmlView::IsAllowed(const QUrl& url) const { return AllowedIn(allowed_, baseDir_, url); }

QVariant HtmlView::LoadAllowed(int type, const QUrl& url) {
  bool newRefusal = false;
  QVariant r = LoadResourceIn(doc_, allowed_, baseDir_, type, url, refused_, loaded_, newRefusal);
  if (newRefusal) Q_EMIT ResourceRefused(refused_.back());
  return r;
}

namespace {
// The address of a body's background picture as written.
QUrl BackgroundUrl(const QString& background) {
  QUrl u(background);
  // A drive letter is no scheme.
  if (u.scheme().size() == 1) u = QUrl::fromLocalFile(background);  // raw open: none, LoadAllowed reads it
  return u;
}

// The value of the first background attribute of the first BODY tag, "" when none.
QString BodyBackground(const QString& html) {
  static const QRegularExpression body(QStringLiteral("<body\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression bg(QStringLiteral("\\sbackground\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                                     QRegularExpression::CaseInsensitiveOption);
  QRegularExpressionMatch m = body.match(html);
  if (!m.hasMatch()) return {};
  QRegularExpressionMatch b = bg.match(m.captured(0));
  if (!b.hasMatch()) return {};
  for (int i = 1; i <= 3; ++i)
    if (b.capturedStart(i) >= 0) return b.captured(i);
  return {};
}
}  // namespace

namespace {
// A page made ready for the text document: bounded, its colours read, its blocks marked.
// Plain data work, done on any thread.
struct PreparedPage {
  QString markup;
  std::vector<int> depthOf;
  std::size_t tagsLeftOut = 0;
  bool asText = false;
  QString bodyColor, background;
};

PreparedPage PreparePage(const std::string& page) {
  PreparedPage out;
  // Every page a view shows or edits passes the structure bound first.
  vt::BoundedHtml bounded = vt::BoundHtml(page);
  out.tagsLeftOut = bounded.tagsLeftOut;
  out.asText = bounded.asText;
  const QString html = QString::fromStdString(bounded.html);
  bounded = {};
  // Colours of tags written as six bare hexadecimal digits (bgcolor=FFFFFF, as stationery
  // and much mail write them) are read as "#RRGGBB".
  static const QRegularExpression bare(
      QStringLiteral("(<[a-zA-Z][^<>]*?\\s(?:bg)?color\\s*=\\s*)([\"']?)([0-9a-fA-F]{6})(?=[\"'\\s>])"),
      QRegularExpression::CaseInsensitiveOption);
  QString markup = html;
  markup.replace(bare, QStringLiteral("\\1\\2#\\3"));
  out.markup = MarkBlocks(markup, out.depthOf);
  // The body's colour is kept even where a picture covers it.
  static const QRegularExpression body(QStringLiteral("<body\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression colour(QStringLiteral("\\sbgcolor\\s*=\\s*[\"']?#?([0-9a-fA-F]{6})\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
  QRegularExpressionMatch m = body.match(html);
  QRegularExpressionMatch c = m.hasMatch() ? colour.match(m.captured(0)) : QRegularExpressionMatch();
  out.bodyColor = c.hasMatch() ? c.captured(1).toUpper() : QString();
  // The body's background picture is kept as written and shown when it is allowed.
  out.background = BodyBackground(html);
  return out;
}

// The pages being prepared away from the window's thread. The exit drops them: a worker owns
// all it touches and looks at its drop between its steps, so it ends at its next step (the
// client's end gives it a moment, base/away_threads.h, or ends the process before it). Only
// the end of the application object, past which nothing may be handed to it, waits for the
// step a worker is in: in the client no worker is left then.
struct AwayWork {
  std::mutex mutex;
  std::condition_variable done;
  int running = 0;
  bool closed = false;  // the application object is ending: nothing is handed to it any more
  std::vector<std::weak_ptr<std::atomic<bool>>> drops;
};
AwayWork& Away() {
  static AwayWork* work = new AwayWork;  // outlives every worker
  return *work;
}
void DropAwayWork(bool ending) {
  AwayWork& w = Away();
  std::unique_lock<std::mutex> lock(w.mutex);
  for (const auto& d : w.drops)
    if (auto flag = d.lock()) flag->store(true);
  w.drops.clear();
  if (!ending) return;
  w.closed = true;
  w.done.wait(lock, [&] { return w.running == 0; });
}
}  // namespace

struct HtmlView::PageJob {
  // In: set on the window's thread before the worker starts.
  std::string source;  // a file's path, or the markup itself
  bool fromFile = false;
  std::function<bool()> write;  // writes the file first (see NavigateAfter)
  QStringList allowed;
  QString baseDir;
  QUrl baseUrl;
  QThread* home = nullptr;  // the window's thread
  QPointer<HtmlView> view;
  std::shared_ptr<std::atomic<bool>> dropped = std::make_shared<std::atomic<bool>>(false);
  // Out: set by the worker, read on the window's thread once it has handed the job over.
  bool read = false;  // the file was written and read
  Bound bound;
  QString bodyColor, background;
  QSize pictureBound;  // in: the largest size a picture is shown at
};

void HtmlView::LoadMarkup(const std::string& page) {
  PreparedPage prepared = PreparePage(page);
  bound_ = {prepared.tagsLeftOut, prepared.asText};
  ShowTextNotice();
  loading_ = true;
  // Laid out once, when the page size is given back: with its pictures' sizes bounded.
  const QSizeF pageSize = doc_->pageSize();
  doc_->setPageSize(QSizeF(0, 0));
  setHtml(prepared.markup);
  // Words and lines too long for the text layout get places to break (see long_lines.h).
  BreakForLayout(doc_);
  doc_->pictures.Collect(doc_);
  doc_->setPageSize(pageSize);
  loading_ = false;
  if (!prepared.depthOf.empty()) DepthsFromMarks(doc_, prepared.depthOf);
  bodyColor_ = prepared.bodyColor;
  background_ = prepared.background;
  ShowBackground();
}

void HtmlView::ShowBackground() {
  if (background_.isEmpty()) return;
  const QUrl u = BackgroundUrl(background_);
  // Decoded away from the window's thread; shown again once it is there (PicturesArrived).
  const QVariant img = doc_->resource(QTextDocument::ImageResource, u);
  QBrush picture;
  if (img.userType() == QMetaType::QPixmap)
    picture = QBrush(img.value<QPixmap>());
  else if (img.userType() == QMetaType::QImage)
    picture = QBrush(img.value<QImage>());
  if (picture.style() == Qt::TexturePattern) {
    QTextFrameFormat ff = doc_->rootFrame()->frameFormat();
    ff.setBackground(picture);
    doc_->rootFrame()->setFrameFormat(ff);
  }
}

void HtmlView::PicturesArrived() {
  // Laid out again with the pictures' sizes; a background picture is set again.
  const bool loading = loading_;
  loading_ = true;
  ShowBackground();
  doc_->markContentsDirty(0, doc_->characterCount());
  loading_ = loading;
  viewport()->update();
}

void HtmlView::ResetDocumentState() {
  if (job_) {
    job_->dropped->store(true);
    job_.reset();
  }
  bound_ = {};
  ShowTextNotice();
  refused_.clear();
  loaded_.clear();
  background_.clear();
  bodyColor_.clear();
  doc_->clear();  // also forgets resources cached for the previous document, and its pictures
  doc_->pictures.SetBound(PictureBoundOf(this));
}

HtmlView::~HtmlView() {
  if (job_) job_->dropped->store(true);
}

// The worker's part: the page (written first where the caller asked,) read, bounded and
// parsed into a document of its own (at no width, so that nothing is laid out here), which
// then belongs to the window's thread; an empty one when the file cannot be written or read,
// none when the job was dropped.
std::unique_ptr<HtmlDocument> HtmlView::PrepareAway(PageJob& job) {
  if (job.dropped->load()) return nullptr;
  std::string page;
  job.read = true;
  if (job.fromFile) {
    QByteArray bytes;
    job.read = (!job.write || job.write()) && ReadBytes(QString::fromStdString(job.source), bytes);
    job.write = nullptr;
    page = DecodeBytes(bytes);
  } else {
    page.swap(job.source);
  }
  if (job.dropped->load()) return nullptr;
  const bool html = !job.fromFile || !job.read || [&] {
    const QString suffix = QFileInfo(QString::fromStdString(job.source)).suffix().toLower();
    return suffix == QLatin1String("htm") || suffix == QLatin1String("html");
  }();
  auto doc = std::make_unique<HtmlDocument>(job.allowed, job.baseDir);
  doc->setPageSize(QSizeF(0, 0));  // laid out only once it is shown, at the view's width
  doc->setBaseUrl(job.baseUrl);
  doc->pictures.SetBound(job.pictureBound);
  if (html) {
    PreparedPage prepared = PreparePage(page);
    page = {};
    if (job.dropped->load()) return nullptr;
    job.bound = {prepared.tagsLeftOut, prepared.asText};
    job.bodyColor = prepared.bodyColor;
    job.background = prepared.background;
    doc->setHtml(prepared.markup);
    if (job.dropped->load()) return nullptr;
    BreakForLayout(doc.get());
    if (!prepared.depthOf.empty()) DepthsFromMarks(doc.get(), prepared.depthOf);
    // The pictures decoded here, each once, before the document is shown.
    doc->pictures.StopWhen(job.dropped);
    doc->pictures.Collect(doc.get());
    if (!job.background.isEmpty()) (void)doc->resource(QTextDocument::ImageResource, BackgroundUrl(job.background));
    if (job.dropped->load()) return nullptr;
  } else {
    SetShownPlainText(doc.get(), QString::fromStdString(page));
  }
  doc->moveToThread(job.home);
  return doc;
}

int HtmlView::PagesBeingPrepared() {
  AwayWork& w = Away();
  std::lock_guard<std::mutex> lock(w.mutex);
  return w.running + PicturesBeingDecoded();
}

bool HtmlView::StartAway(const std::string& source, bool fromFile, qint64 size, std::function<bool()> write,
                         bool pictures) {
  if (!away_ || (design_ && !fromFile)) return false;
  // A large page is taller than the view: its scroll bar is there before the page is laid
  // out, which the appearing bar would otherwise make the window's thread do a second time
  // at the narrower width.
  setVerticalScrollBarPolicy(size > kAwayBytes ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  // A page of a print copy that names pictures too: they are decoded there before it is printed.
  if (size <= kAwayBytes && !pictures) return false;
  static const bool once = [] {
    qAddPostRoutine([] { DropAwayWork(true); });
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { DropAwayWork(false); });
    return true;
  }();
  (void)once;
  auto job = std::make_shared<PageJob>();
  job->source = source;
  job->fromFile = fromFile;
  job->write = std::move(write);
  job->allowed = allowed_;
  job->baseDir = baseDir_;
  job->baseUrl = doc_->baseUrl();
  job->home = thread();
  job->pictureBound = PictureBoundOf(this);
  job->view = this;
  job_ = job;
  // An editor takes no typing and no command until the page is there.
  setReadOnly(true);
  AwayWork& w = Away();
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    ++w.running;
    w.drops.push_back(job->dropped);
  }
  QObject* app = QCoreApplication::instance();
  vt::StartAwayThread("vt-page", [job, app]() mutable {
    // The document is handed to the window's thread, which installs it or, when the job was
    // overtaken or its view is gone, deletes it.
    // The hand-over owns it until then, and deletes it with itself if it is never served
    // (the application object ended first).
    struct Handed {
      std::unique_ptr<HtmlDocument> doc;
    };
    auto handed = std::make_shared<Handed>();
    handed->doc = PrepareAway(*job);
    AwayWork& w = Away();
    {
      // Handed over only while the application object stands (its end closes under this lock).
      std::lock_guard<std::mutex> lock(w.mutex);
      if (handed->doc && !w.closed && !job->dropped->load())
        QMetaObject::invokeMethod(
            app,
            [job, handed = std::move(handed)] {
              if (job->view) job->view->Install(job, std::move(handed->doc));
            },
            Qt::QueuedConnection);
    }
    handed.reset();
    job.reset();
    std::lock_guard<std::mutex> lock(w.mutex);
    --w.running;
    std::erase_if(w.drops, [](const auto& d) { return d.expired(); });
    w.done.notify_all();
  });
  return true;
}

void HtmlView::Install(const std::shared_ptr<PageJob>& job, std::unique_ptr<HtmlDocument> handed) {
  if (job != job_ || job->dropped->load()) return;  // overtaken by another load: deleted here
  HtmlDocument* doc = handed.release();             // the view's child from here
  job_.reset();
  if (!job->read) {
    path_.clear();
    baseDir_.clear();
    doc->setBaseUrl(QUrl());
  }
  doc->Attach(this);
  SetDocumentOf(doc);
  setReadOnly(!design_);
  bound_ = job->bound;
  ShowTextNotice();
  bodyColor_ = job->bodyColor;
  background_ = job->background;
  for (const QString& u : doc->awayLoaded) loaded_ << u;
  for (const QString& u : doc->awayRefused)
    if (!refused_.contains(u)) {
      refused_ << u;
      Q_EMIT ResourceRefused(u);
    }
  ShowBackground();
  Q_EMIT DocumentComplete(job->fromFile ? QString::fromStdString(job->source) : QString());
}

void HtmlView::SetDocumentOf(HtmlDocument* doc) {
  HtmlDocument* old = doc_;
  doc_ = doc;
  connect(doc_, &QTextDocument::contentsChange, this, [this](int position, int, int added) {
    if (!loading_) ContinueQuotes(doc_, position, added);
  });
  loading_ = true;
  setDocument(doc_);
  loading_ = false;
  delete old;
}

bool HtmlView::NavigateAfter(const std::string& path, std::size_t size, std::function<bool()> write) {
  if (!away_ || design_ || size <= static_cast<std::size_t>(kAwayBytes) || path.empty()) {
    const bool written = write();
    return Navigate(path) && written;
  }
  ResetDocumentState();
  const QFileInfo fi(QString::fromStdString(path));
  path_ = fi.absoluteFilePath().toStdString();
  baseDir_ = fi.absolutePath();
  doc_->setBaseUrl(QUrl::fromLocalFile(baseDir_ + '/'));  // raw open: none, LoadAllowed reads
  return StartAway(path_, true, static_cast<qint64>(size), std::move(write));
}

bool HtmlView::Navigate(const std::string& path) {
  ResetDocumentState();
  QString p = QString::fromStdString(path);
  QFileInfo fi(p);
  const bool file = !path.empty() && fi.isFile();
  path_ = file ? fi.absoluteFilePath().toStdString() : std::string();
  baseDir_ = file ? fi.absolutePath() : QString();
  doc_->setBaseUrl(file ? QUrl::fromLocalFile(baseDir_ + '/') : QUrl());  // raw open: none, LoadAllowed reads
  if (file && StartAway(path_, true, fi.size())) return true;
  QByteArray bytes;
  bool ok = file && ReadBytes(p, bytes);
  if (ok && picturesAway_ && MayShowPictures(bytes) && StartAway(path_, true, fi.size(), {}, true)) return true;
  if (!ok) {
    path_.clear();
    baseDir_.clear();
    doc_->setBaseUrl(QUrl());
  }
  if (ok) {
    QString suffix = fi.suffix().toLower();
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
      LoadMarkup(DecodeBytes(bytes));
    else
      SetShownPlainText(doc_, Decode(bytes));
  } else {
    setPlainText(QString());
  }
  Q_EMIT DocumentComplete(QString::fromStdString(path));
  return ok;
}

void HtmlView::SetHtml(const std::string& html, const std::string& baseFolder) {
  ResetDocumentState();
  path_.clear();
  baseDir_ = QString::fromStdString(baseFolder);
  const QString base = baseDir_.isEmpty() ? QString() : QDir(baseDir_).absolutePath() + '/';
  doc_->setBaseUrl(base.isEmpty() ? QUrl() : QUrl::fromLocalFile(base));  // raw open: none, LoadAllowed reads
  if (StartAway(html, false, static_cast<qint64>(html.size()), {},
                picturesAway_ &&
                    MayShowPictures(QByteArray::fromRawData(html.data(), static_cast<qsizetype>(html.size())))))
    return;
  LoadMarkup(html);
  Q_EMIT DocumentComplete(QString());
}

std::string HtmlView::Html() const {
  // A page still being read: the file it is read from, which the editor has not changed.
  if (job_ && job_->fromFile) {
    std::string page;
    if (modTools::ReadChosenFile(job_->source, page, kMaxResourceBytes) != modTools::ChosenRead::Read) return {};
    return page;
  }
  QString html;
  ReadAsWritten(*doc_, [&](const QTextDocument& doc) { html = QuoteMarkedBlocks(doc.toHtml()); });
  static const QRegularExpression placeholder(QStringLiteral("<img\\s+src=\"") + kPlaceholderScheme +
                                                  QStringLiteral(":([^\"]*)\"[^>]*>"),
                                              QRegularExpression::CaseInsensitiveOption);
  html.replace(placeholder, QStringLiteral("<MARQUEE id=\\1></MARQUEE>"));
  // The body's colour attribute without quotes, upper-case digits.
  static const QRegularExpression body(QStringLiteral("<body\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  QRegularExpressionMatch m = body.match(html);
  if (m.hasMatch()) {
    QString tag = m.captured(0);
    static const QRegularExpression bg(QStringLiteral("bgcolor=\"#([0-9a-fA-F]{6})\""),
                                       QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatch c = bg.match(tag);
    if (c.hasMatch())
      tag.replace(c.capturedStart(0), c.capturedLength(0), QStringLiteral("bgcolor=#") + c.captured(1).toUpper());
    else if (!bodyColor_.isEmpty() && !tag.contains(QStringLiteral("bgcolor="), Qt::CaseInsensitive))
      tag.insert(5, QStringLiteral(" bgcolor=#") + bodyColor_);
    // The background picture as it was loaded (the editor keeps no attribute of its own).
    static const QRegularExpression pic(QStringLiteral("\\sbackground\\s*="),
                                        QRegularExpression::CaseInsensitiveOption);
    if (!background_.isEmpty()) {
      tag.remove(
          QRegularExpression(QStringLiteral("\\sbackground=\"[^\"]*\""), QRegularExpression::CaseInsensitiveOption));
      if (!pic.match(tag).hasMatch()) {
        QString value = background_;
        value.remove('"');
        tag.insert(5, QStringLiteral(" background=\"") + value + '"');
      }
    }
    html.replace(m.capturedStart(0), m.capturedLength(0), tag);
  }
  return html.toStdString();
}

std::string HtmlView::Text() const { return WrittenPlainText(*doc_).toStdString(); }

QMimeData* HtmlView::createMimeDataFromSelection() const { return WrittenMimeData(textCursor()); }

bool HtmlView::Save() {
  if (path_.empty()) return false;
  // Renamed into place: a link in the file's place is replaced, never written through.
  return modTools::AtomicWriteFile(path_, Html());
}

void HtmlView::SetDesignMode(bool on) {
  design_ = on;
  setReadOnly(!on || job_);
  setTextInteractionFlags(on ? Qt::TextEditorInteraction : Qt::TextBrowserInteraction);
  ShowTextNotice();
}

// A line above a page shown as its text says why; it is no part of the document, so copying,
// saving, printing or answering the mail never takes it along.
void HtmlView::ShowTextNotice() {
  const bool on = bound_.asText && !design_;
  if (!on && !textNotice_) return;
  if (!textNotice_) {
    textNotice_ = new QLabel(QString::fromUtf8(vt::kHtmlShownAsTextNotice), this);
    textNotice_->setObjectName(QStringLiteral("textNotice"));
    textNotice_->setContentsMargins(6, 3, 6, 3);
    textNotice_->setAutoFillBackground(true);
    textNotice_->setBackgroundRole(QPalette::ToolTipBase);
    textNotice_->setForegroundRole(QPalette::ToolTipText);
  }
  const int height = on ? textNotice_->sizeHint().height() : 0;
  setViewportMargins(0, height, 0, 0);
  textNotice_->setGeometry(frameWidth(), frameWidth(), width() - 2 * frameWidth(), height);
  textNotice_->setVisible(on);
}

void HtmlView::resizeEvent(QResizeEvent* event) {
  QTextBrowser::resizeEvent(event);
  if (textNotice_) ShowTextNotice();
}

bool HtmlView::ExecCommand(const std::string& command, const std::string& value) {
  QString c = QString::fromStdString(command).toLower();
  // Commands that do not change the document.
  if (c == QLatin1String("copy")) {
    copy();
    return true;
  }
  if (c == QLatin1String("selectall")) {
    selectAll();
    return true;
  }
  if (!design_ || job_) return false;

  QTextCursor cur = textCursor();
  auto mergeChar = [this](const QTextCharFormat& f) { mergeCurrentCharFormat(f); };
  if (c == QLatin1String("bold")) {
    setFontWeight(fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
  } else if (c == QLatin1String("italic")) {
    setFontItalic(!fontItalic());
  } else if (c == QLatin1String("underline")) {
    setFontUnderline(!fontUnderline());
  } else if (c == QLatin1String("strikethrough")) {
    QTextCharFormat f;
    f.setFontStrikeOut(!currentCharFormat().fontStrikeOut());
    mergeChar(f);
  } else if (c == QLatin1String("superscript") || c == QLatin1String("subscript")) {
    auto want = c == QLatin1String("superscript") ? QTextCharFormat::AlignSuperScript : QTextCharFormat::AlignSubScript;
    QTextCharFormat f;
    f.setVerticalAlignment(currentCharFormat().verticalAlignment() == want ? QTextCharFormat::AlignNormal : want);
    mergeChar(f);
  } else if (c == QLatin1String("justifyleft")) {
    setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
  } else if (c == QLatin1String("justifycenter")) {
    setAlignment(Qt::AlignHCenter);
  } else if (c == QLatin1String("justifyright")) {
    setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
  } else if (c == QLatin1String("justifyfull")) {
    setAlignment(Qt::AlignJustify);
  } else if (c == QLatin1String("indent") || c == QLatin1String("outdent")) {
    int step = c == QLatin1String("indent") ? 1 : -1;
    if (QTextList* list = cur.currentList()) {
      QTextListFormat lf = list->format();
      lf.setIndent(std::max(1, lf.indent() + step));
      list->setFormat(lf);
    } else {
      QTextBlockFormat bf = cur.blockFormat();
      if (step < 0 && bf.indent() == 0) return true;
      bf.setIndent(std::max(0, bf.indent() + step));
      cur.setBlockFormat(bf);
    }
  } else if (c == QLatin1String("insertorderedlist") || c == QLatin1String("insertunorderedlist")) {
    auto style = c == QLatin1String("insertorderedlist") ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
    QTextList* list = cur.currentList();
    if (list && list->format().style() == style) {
      // Toggling off: the selected blocks leave the list.
      QTextBlock b = doc_->findBlock(cur.selectionStart());
      QTextBlock end = doc_->findBlock(cur.selectionEnd());
      while (b.isValid()) {
        if (QTextList* l = b.textList()) l->remove(b);
        QTextCursor bc(b);
        QTextBlockFormat bf = bc.blockFormat();
        bf.setIndent(0);
        bc.setBlockFormat(bf);
        if (b == end) break;
        b = b.next();
      }
    } else if (list) {
      QTextListFormat lf = list->format();
      lf.setStyle(style);
      list->setFormat(lf);
    } else {
      cur.createList(style);
    }
  } else if (c == QLatin1String("removeformat")) {
    if (cur.hasSelection())
      cur.setCharFormat(QTextCharFormat());
    else
      setCurrentCharFormat(QTextCharFormat());
  } else if (c == QLatin1String("inserthorizontalrule")) {
    cur.insertHtml(QStringLiteral("<hr />"));
  } else if (c == QLatin1String("forecolor") || c == QLatin1String("backcolor")) {
    QColor col;
    if (!ParseColor(value, col)) return false;
    if (c == QLatin1String("forecolor"))
      setTextColor(col);
    else
      setTextBackgroundColor(col);
  } else if (c == QLatin1String("fontname")) {
    if (value.empty()) return false;
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QString::fromStdString(value)});
    mergeChar(f);
  } else if (c == QLatin1String("fontsize")) {
    static const int points[] = {8, 10, 12, 14, 18, 24, 36};
    bool ok = false;
    int n = QString::fromStdString(value).trimmed().toInt(&ok);
    if (!ok || n < 1) return false;
    setFontPointSize(points[std::min(n, 7) - 1]);
  } else if (c == QLatin1String("insertimage")) {
    if (value.empty()) return false;
    QTextImageFormat f;
    f.setName(QString::fromStdString(value));
    cur.insertImage(f);
  } else if (c == QLatin1String("createlink")) {
    if (value.empty() || !cur.hasSelection()) return false;
    QTextCharFormat f;
    f.setAnchor(true);
    f.setAnchorHref(QString::fromStdString(value));
    f.setForeground(QColor(0, 0, 238));
    f.setFontUnderline(true);
    cur.mergeCharFormat(f);
  } else if (c == QLatin1String("insertmarquee")) {
    QTextImageFormat f;
    f.setName(kPlaceholderScheme + ':' + QString::fromStdString(value));
    cur.insertImage(f);
  } else if (c == QLatin1String("cut")) {
    cut();
  } else if (c == QLatin1String("paste")) {
    paste();
  } else if (c == QLatin1String("delete")) {
    if (cur.hasSelection())
      cur.removeSelectedText();
    else
      cur.deleteChar();
  } else if (c == QLatin1String("undo")) {
    undo();
  } else if (c == QLatin1String("redo")) {
    redo();
  } else {
    return false;
  }
  Q_EMIT CommandRun(QString::fromStdString(command), QString::fromStdString(value));
  return true;
}

void HtmlView::insertFromMimeData(const QMimeData* source) {
  // Pasted or dropped markup comes from outside like a received page.
  if (source && source->hasHtml()) {
    const vt::BoundedHtml bounded = vt::BoundHtml(source->html().toStdString());
    QTextCursor cursor = textCursor();
    // One edit with the breaks its long words get: an undo takes both out.
    cursor.beginEditBlock();
    cursor.insertHtml(QString::fromStdString(bounded.html));
    BreakForLayout(doc_, true);
    cursor.endEditBlock();
    ensureCursorVisible();
    return;
  }
  QTextBrowser::insertFromMimeData(source);
}

bool HtmlView::Print(QPrinter* printer) {
  if (!printer) return false;
  doc_->print(printer);
  return true;
}

bool HtmlView::PrintWithDialog() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dlg(&printer, this);
  if (dlg.exec() != QDialog::Accepted) return false;
  return Print(&printer);
}

HtmlView* NewPrintCopy(QWidget* parent, int16_t& pending, PrintSettings& settings) {
  auto* view = new HtmlView(parent);
  view->setObjectName("WebBrowser2");
  view->hide();
  view->onLink = [](const std::string&) {};
  view->SetLoadAway(true);     // a large page is prepared away from the window's thread first
  view->picturesAway_ = true;  // and a page with pictures, so that it prints with them
  QObject::connect(view, &HtmlView::DocumentComplete, view, [view, &pending, &settings](const QString&) {
    if (pending != 1) return;
    pending = 0;
    PrintSettings chosen = settings;
    if (!dialogs().PrintDialog("Print", chosen)) return;
    settings = chosen;
    std::unique_ptr<QPrinter> printer = MakePrinter(chosen);
    view->Print(printer.get());
  });
  return view;
}

}  // namespace vt::widgets
