/*
 * Joins a headless list to a Qt tree view. The model turns the list's change notices, which come
 * once before and once after a change, into Qt's begin and end calls; the view then brings its
 * columns and selection into line, and writes the user's own selection and column widths back to
 * the list. List positions are 1-based and Qt rows 0-based, so values shift by one wherever they
 * cross over. While the view applies the list's state itself, syncing_ is set so that its handlers
 * do not write that state back.
 */
#include "platform/widgets/list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/widgets/colors.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/plain_text.h"
#include "platform/widgets/twips.h"

namespace vt::widgets {

// ---------------------------------------------------------------- model
ListModel::ListModel(controls::ListView* list, const controls::ImageList* images, QObject* parent)
    : QAbstractTableModel(parent), list_(list), images_(images) {
  // A list without headers still gets one column, so that its rows have a cell to show; code that
  // reads ColumnHeaders by column must therefore check the range.
  columns_ = std::max<int>(1, static_cast<int>(list_->ColumnHeaders.size()));
  // Sets the baseline for comparison, so that a later SyncColumns with unchanged headers stays
  // silent.
  RememberHeaders();
  // The listener lives as long as the list; a destroyed model must not be called, so the
  // callback goes through a guarded pointer.
  QPointer<ListModel> self(this);
  list_->AddListener([self](const controls::Change& c, bool about) {
    if (self) self->OnChange(c, about);
  });
}

void ListModel::SetImages(const controls::ImageList* images) {
  images_ = images;
  if (list_->count() > 0) Q_EMIT dataChanged(index(0, 0), index(list_->count() - 1, columns_ - 1));
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
}

QModelIndex ListModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || column < 0 || row >= list_->count() || column >= columns_) return {};
  return createIndex(row, column);
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : list_->count(); }

int ListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : columns_; }

QVariant ListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const controls::ListItem* item = list_->Item(index.row() + 1);
  if (!item) return {};
  int col = index.column();
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(item->ColumnText(col + 1));
    // Column 0 prefers the small icon and falls back to the large one. Later columns read
    // SubItemIcons one place lower, so column 2 takes entry 1, and a missing entry means no icon.
    case Qt::DecorationRole: {
      const std::string* key = nullptr;
      if (col == 0) {
        key = item->SmallIcon.empty() ? &item->Icon.str() : &item->SmallIcon.str();
      } else if (static_cast<std::size_t>(col - 1) < item->SubItemIcons.size()) {
        key = &item->SubItemIcons[static_cast<std::size_t>(col - 1)].str();
      }
      if (!key || key->empty()) return {};
      QIcon icon = ImageIcon(images_, *key);
      return icon.isNull() ? QVariant() : QVariant(icon);
    }
    case Qt::FontRole:
      if (item->Bold) {
        QFont f = QApplication::font();
        f.setBold(true);
        return f;
      }
      return {};
    case Qt::ForegroundRole:
      // A ForeColor of 0 counts as no colour of its own, which leaves the choice to the view.
      if (item->ForeColor != 0) return ColorFromRgb(item->ForeColor);
      return {};
    case Qt::ToolTipRole: return item->ToolTip.empty() ? QVariant() : QVariant(PlainTip(item->ToolTip.str()));
    case Qt::UserRole: return QString::fromStdString(item->Key);
    case Qt::TextAlignmentRole:
      if (static_cast<std::size_t>(col) < list_->ColumnHeaders.size() &&
          list_->ColumnHeaders[static_cast<std::size_t>(col)].Alignment == 1)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    default: return {};
  }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || static_cast<std::size_t>(section) >= list_->ColumnHeaders.size())
    return {};
  const controls::ColumnHeader& h = list_->ColumnHeaders[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) return QString::fromStdString(h.Text);
  if (role == Qt::TextAlignmentRole && h.Alignment == 1) return QVariant(Qt::AlignRight | Qt::AlignVCenter);
  if (role == Qt::DecorationRole && !h.Icon.empty()) {
    QIcon icon = ImageIcon(images_, h.Icon);
    return icon.isNull() ? QVariant() : QVariant(icon);
  }
  return {};
}

Qt::ItemFlags ListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  // A row never has rows below it: the view's layout of every row asks no more of it.
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
         Qt::ItemNeverHasChildren;
}

bool ListModel::RememberHeaders() {
  std::vector<ToldHeader> now;
  now.reserve(list_->ColumnHeaders.size());
  for (const controls::ColumnHeader& h : list_->ColumnHeaders) now.push_back({h.Text, h.Icon, h.Alignment});
  if (now == told_) return false;
  told_ = std::move(now);
  return true;
}

void ListModel::SyncColumns() {
  int n = std::max<int>(1, static_cast<int>(list_->ColumnHeaders.size()));
  // A different number of columns needs a full model reset, since a header signal cannot announce
  // it. The reset drops the view's selection, so RowsReset follows to have it rebuilt from the
  // list.
  if (n != columns_) {
    beginResetModel();
    columns_ = n;
    RememberHeaders();
    endResetModel();
    Q_EMIT RowsReset();
  } else if (RememberHeaders()) {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columns_ - 1);
  }
}

void ListModel::BeginUpdate() {
  // Only the outermost call opens the reset. With two nested calls the counter goes 1, 2, 1, 0,
  // and the reset closes at the last step.
  if (updating_++ == 0) beginResetModel();
}

void ListModel::EndUpdate() {
  if (updating_ <= 0) return;
  if (--updating_ == 0) {
    // The headers may have changed during the update, and views ask for the column count as soon
    // as the reset ends, so the count is refreshed before endResetModel.
    columns_ = std::max<int>(1, static_cast<int>(list_->ColumnHeaders.size()));
    RememberHeaders();
    endResetModel();
    Q_EMIT RowsReset();
  }
}

void ListModel::OnChange(const controls::Change& c, bool about) {
  // Qt is already inside a reset here, and insert or remove pairs must not be opened within it;
  // the closing reset covers these changes.
  if (updating_ > 0) return;
  switch (c.kind) {
    case controls::Change::Inserted:
      if (about) {
        // Qt must hear of the insertion before the count grows. Positions 3 to 5 are announced as
        // rows 2 to 4.
        beginInsertRows(QModelIndex(), c.first - 1, c.last - 1);
      } else {
        endInsertRows();
        // Sent only after endInsertRows, when the new rows have valid indexes and the view can
        // select those already flagged as selected.
        Q_EMIT RowsInsertedAt(c.first - 1, c.last - 1);
      }
      break;
    case controls::Change::Removed:
      if (about)
        beginRemoveRows(QModelIndex(), c.first - 1, c.last - 1);
      else
        endRemoveRows();
      break;
    case controls::Change::Updated:
      // An update moves no rows, so the notice before it is ignored. RowTouched lets the view pick
      // up a changed Selected flag, which dataChanged alone would not do.
      if (!about) {
        for (int r = c.first - 1; r <= c.last - 1; ++r) {
          Q_EMIT dataChanged(index(r, 0), index(r, columns_ - 1));
          Q_EMIT RowTouched(r);
        }
      }
      break;
    case controls::Change::Reset:
      if (about) {
        beginResetModel();
        // Remembers that the first half of the reset was passed on. If that half was dropped
        // during a bulk update, a second half arriving later finds the flag false and does not end
        // a reset that was never begun.
        resetOpen_ = true;
      } else if (resetOpen_) {
        resetOpen_ = false;
        endResetModel();
        Q_EMIT RowsReset();
      }
      break;
  }
}

// ---------------------------------------------------------------- view
ListViewWidget::ListViewWidget(controls::ListView* list, const controls::ImageList* images, QWidget* parent)
    : QTreeView(parent), model_(new ListModel(list, images, this)) {
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  // Lets the view take one row's height for all rows instead of measuring each, which matters for
  // long lists.
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // The view does not sort by itself; a header click is only reported through ColumnClick.
  setSortingEnabled(false);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  setIconSize(QSize(16, 16));
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  header()->setHighlightSections(false);
  header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  connect(header(), &QHeaderView::sectionClicked, this, [this](int logical) { Q_EMIT ColumnClick(logical + 1); });
  connect(header(), &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
    // Widths set by SyncColumns or FitColumns are not the user's choice and must not replace the
    // stored ones.
    if (syncing_) return;
    auto& hs = model_->list()->ColumnHeaders;
    if (logical < 0 || static_cast<std::size_t>(logical) >= hs.size()) return;
    const bool shared = fill_ && std::find(fixed_.begin(), fixed_.end(), logical) == fixed_.end();
    // A shared column is shown at its stored width times fillScale_, so the dragged width is
    // divided by it: 300 pixels at a scale of 1.5 are stored as 200 pixels' worth of twips.
    const double stored = shared && fillScale_ > 0 ? newSize / fillScale_ : newSize;
    // The lower bound of 1 keeps a drag down to nothing from storing 0, which SyncColumns would
    // take as a hidden column.
    hs[static_cast<std::size_t>(logical)].Width = std::max(1, pixelsToTwips(static_cast<int>(std::lround(stored))));
  });
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) Q_EMIT ItemClick(i.row() + 1);
  });
  connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) Q_EMIT ItemDoubleClick(i.row() + 1);
  });
  connect(model_, &ListModel::RowTouched, this, [this](int r) { SelectFromModel(r, r); });
  connect(model_, &ListModel::RowsInsertedAt, this, [this](int f, int l) { SelectFromModel(f, l); });
  // Columns come first, so that hidden and resized sections match the new headers before the
  // selection is rebuilt.
  connect(model_, &ListModel::RowsReset, this, [this]() {
    SyncColumns();
    SelectAllFromModel();
  });
  // The model was built before these connections existed, so the first synchronisation is done by
  // hand.
  SyncColumns();
  SelectAllFromModel();
  // The list may outlive the view, or go first (a window's models go before its widgets):
  // the question goes to the view while it exists, and never from the view to the list.
  list->shownBy = [view = QPointer<ListViewWidget>(this)]() -> std::pair<int32_t, int32_t> {
    if (!view) return {1, std::numeric_limits<int32_t>::max()};  // no view any more: every row
    return view->ShownRows();
  };
}

std::pair<int32_t, int32_t> ListViewWidget::ShownRows() const {
  const int32_t n = list()->count();
  // First greater than last stands for an empty range.
  if (!isVisible() || n == 0) return {1, 0};
  const QRect area = viewport()->rect();
  const QModelIndex top = indexAt(area.topLeft());
  // Not laid out yet: the rows a view of its height can show from the top.
  if (!top.isValid()) return {1, std::min<int32_t>(n, std::max(1, area.height() / 8))};
  const QModelIndex bottom = indexAt(QPoint(area.left(), area.bottom()));
  // No row under the bottom edge means the rows end above it, so the last row is on show: five
  // rows in a tall view give 1 to 5.
  return {top.row() + 1, bottom.isValid() ? bottom.row() + 1 : n};
}

void ListViewWidget::SyncColumns() {
  syncing_ = true;
  const auto& hs = model_->list()->ColumnHeaders;
  for (std::size_t i = 0; i < hs.size(); ++i) {
    int col = static_cast<int>(i);
    int px = std::max(0, twips(hs[i].Width));
    // A column of width 0 (the hidden sort text) cannot be dragged open.
    if (header()->isSectionHidden(col) != (px == 0)) header()->setSectionHidden(col, px == 0);
    if (!fill_ && px > 0 && header()->sectionSize(col) != px) header()->resizeSection(col, px);
  }
  // Must be cleared before the call below, because FitColumns returns at once while it is set.
  syncing_ = false;
  if (fill_) FitColumns();
}

void ListViewWidget::SetFillColumns(std::vector<int> fixed, std::vector<int> whole) {
  fill_ = true;
  fixed_ = std::move(fixed);
  whole_ = std::move(whole);
  // A column's need is measured on the rows on show (not on a thousand rows around them,
  // at every reset of a long list).
  header()->setResizeContentsPrecision(0);
  // The mouse events of a header drag arrive at the header's viewport rather than at this widget,
  // hence the filter there.
  header()->viewport()->installEventFilter(this);
  FitColumns();
}

// Fixed columns are taken off the viewport's width first, and the shared ones divide what is left.
// Say 300 pixels remain for stored widths 100, 100 and 200 with least widths 120, 10 and 10. The
// first scale is 300/400 = 0.75, which gives column one 75, so it is pinned at 120. The second
// pass spreads 180 over 300, a scale of 0.6, and the widths become 120, 60 and 120.
void ListViewWidget::FitColumns() {
  if (!fill_ || syncing_) return;
  const auto& hs = model_->list()->ColumnHeaders;
  int room = viewport()->width();
  if (room <= 0 || hs.empty()) return;
  struct Shared {
    int col;
    double want;  // stored width in pixels
    int least;
    bool pinned = false;
    int px = 0;
  };
  std::vector<std::pair<int, int>> sizes;  // column, pixels
  std::vector<Shared> shared;
  for (std::size_t i = 0; i < hs.size(); ++i) {
    const int col = static_cast<int>(i);
    const int px = std::max(0, twips(hs[i].Width));
    // A hidden column takes no room and gets no share.
    if (px == 0) continue;
    if (std::find(fixed_.begin(), fixed_.end(), col) != fixed_.end()) {
      sizes.push_back({col, px});
      room -= px;
      continue;
    }
    int least = twips(100);
    if (std::find(whole_.begin(), whole_.end(), col) != whole_.end())
      least = std::max({least, header()->sectionSizeHint(col), sizeHintForColumn(col)});
    shared.push_back({col, static_cast<double>(px), least});
  }
  // Shares in proportion to the stored widths; a column whose share is below its least
  // width gets that width and leaves the rest to the others.
  double scale = 1.0;
  // Pinning a column takes more than its share from the rest and so lowers the scale, which can
  // push further columns below their least width. Each repeat has pinned at least one more column,
  // so the loop ends.
  for (bool again = true; again;) {
    again = false;
    double want = 0;
    int left = room;
    for (const Shared& c : shared) {
      if (c.pinned)
        left -= c.least;
      else
        want += c.want;
    }
    // When the pinned widths exceed the room, the remainder counts as 0 rather than making the
    // scale negative. With no unpinned column left, 1.0 avoids a division by zero.
    scale = want > 0 ? std::max(0, left) / want : 1.0;
    for (Shared& c : shared)
      if (!c.pinned && c.want * scale < c.least) {
        c.pinned = true;
        again = true;
      }
  }
  int used = 0;
  Shared* first = nullptr;
  for (Shared& c : shared) {
    c.px = c.pinned ? c.least : std::max(c.least, static_cast<int>(c.want * scale));
    used += c.px;
    if (!c.pinned && !first) first = &c;
  }
  // The shares are cut down to whole pixels, so a few may remain: 100 pixels over three equal
  // columns give 33 each, and the first becomes 34.
  if (first && used < room) first->px += room - used;  // what rounding left over
  for (const Shared& c : shared) sizes.push_back({c.col, c.px});
  // Kept for the resize handler, which divides by it when the user drags a shared column, so it
  // must stay above zero.
  fillScale_ = scale > 0 ? scale : 1.0;
  syncing_ = true;
  for (const auto& [col, px] : sizes)
    if (header()->sectionSize(col) != px) header()->resizeSection(col, px);
  syncing_ = false;
}

void ListViewWidget::resizeEvent(QResizeEvent* e) {
  QTreeView::resizeEvent(e);
  if (fill_) FitColumns();
}

// The filter sees the release before the header does. The zero timer puts the fit off until the
// header has finished its drag, and the event is passed on rather than consumed.
bool ListViewWidget::eventFilter(QObject* watched, QEvent* event) {
  // The end of a column drag: the columns fill the width again.
  if (fill_ && watched == header()->viewport() && event->type() == QEvent::MouseButtonRelease)
    QTimer::singleShot(0, this, [this] { FitColumns(); });
  return QTreeView::eventFilter(watched, event);
}

void ListViewWidget::EnsureVisible(int32_t position) {
  if (position < 1 || position > model_->rowCount()) return;
  scrollTo(model_->index(position - 1, 0), QAbstractItemView::EnsureVisible);
}

int32_t ListViewWidget::RowAt(const QPoint& viewportPos) const {
  QModelIndex i = indexAt(viewportPos);
  return i.isValid() ? i.row() + 1 : -1;
}

// Carries the user's selection into the rows' Selected flags. The base class runs first, so the
// view repaints even when the change came from the list and the rest is skipped. SelectionChanged
// is emitted after all flags are written, so a receiver reads the list in its new state.
void ListViewWidget::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QTreeView::selectionChanged(selected, deselected);
  if (syncing_ || model_->updating()) return;
  controls::ListView* l = model_->list();
  for (const QItemSelectionRange& r : deselected)
    for (int row = r.top(); row <= r.bottom(); ++row)
      if (l->IsSelected(row + 1)) l->Item(row + 1)->Selected = false;
  for (const QItemSelectionRange& r : selected)
    for (int row = r.top(); row <= r.bottom(); ++row)
      if (auto* it = l->Item(row + 1)) it->Selected = true;
  Q_EMIT SelectionChanged();
}

void ListViewWidget::SelectFromModel(int firstRow, int lastRow) {
  if (model_->updating()) return;
  QItemSelectionModel* sm = selectionModel();
  controls::ListView* l = model_->list();
  syncing_ = true;
  for (int r = firstRow; r <= lastRow; ++r) {
    if (r + 1 > l->count()) continue;
    const bool selected = l->IsSelected(r + 1);  // an unmade row is not
    bool shown = sm->isRowSelected(r, QModelIndex());
    // Rows that already agree are left alone, so a flag just written by selectionChanged causes no
    // further selection change if it is reported back here.
    if (shown == selected) continue;
    QModelIndex i = model_->index(r, 0);
    sm->select(i, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) | QItemSelectionModel::Rows);
    // Gives the keyboard a starting row when there is none; NoUpdate moves the current row without
    // touching the selection.
    if (selected && !sm->currentIndex().isValid()) sm->setCurrentIndex(i, QItemSelectionModel::NoUpdate);
  }
  syncing_ = false;
}

// Gathers neighbouring selected rows into ranges and applies them in one call, instead of one
// selection change per row. With rows 1, 2 and 4 selected, the ranges are 1 to 2 and 4 to 4.
void ListViewWidget::SelectAllFromModel() {
  QItemSelectionModel* sm = selectionModel();
  controls::ListView* l = model_->list();
  QItemSelection sel;
  int start = -1;
  int n = l->count();
  int cols = model_->columnCount() - 1;
  // Runs one step past the last row, where `on` is false, so that a range reaching the end of the
  // list is closed too.
  for (int r = 0; r <= n; ++r) {
    bool on = r < n && l->IsSelected(r + 1);
    if (on && start < 0) start = r;
    if (!on && start >= 0) {
      sel.select(model_->index(start, 0), model_->index(r - 1, cols));
      start = -1;
    }
  }
  syncing_ = true;
  // ClearAndSelect also drops whatever the view had selected that the list does not, even when the
  // new selection is empty.
  sm->select(sel, QItemSelectionModel::ClearAndSelect);
  if (!sel.isEmpty()) sm->setCurrentIndex(sel.first().topLeft(), QItemSelectionModel::NoUpdate);
  syncing_ = false;
}

void ListViewWidget::contextMenuEvent(QContextMenuEvent* e) {
  // Emitted for the empty area too, with position -1, so receivers must handle that value.
  Q_EMIT ContextMenuRequested(e->globalPos(), RowAt(e->pos()));
  e->accept();
}

// Replaces Qt's own drag of the selected rows: nothing is dragged unless a receiver of the signal
// starts it, for instance with StartTextDrag.
void ListViewWidget::startDrag(Qt::DropActions) { Q_EMIT DragStarted(); }

void ListViewWidget::StartTextDrag(const QString& marker) {
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  mime->setText(marker);
  drag->setMimeData(mime);
  // Blocks until the drag ends, while events are still handled. The drag object owns the mime
  // data, and Qt disposes of the drag object afterwards.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void ListViewWidget::dragEnterEvent(QDragEnterEvent* e) {
  // Any text may enter, because whether it is taken depends on the row and is decided on each
  // move.
  if (e->mimeData()->hasText()) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  } else {
    e->ignore();
  }
}

void ListViewWidget::dragMoveEvent(QDragMoveEvent* e) {
  int32_t row = RowAt(e->position().toPoint());
  // With no canDrop set, every position is refused.
  if (e->mimeData()->hasText() && canDrop && canDrop(e->mimeData()->text(), row)) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  } else {
    e->ignore();
  }
}

void ListViewWidget::dropEvent(QDropEvent* e) {
  int32_t row = RowAt(e->position().toPoint());
  // Asked again at the drop itself, so Dropped is emitted only for a text and row that canDrop
  // accepts at that moment.
  if (!e->mimeData()->hasText() || !canDrop || !canDrop(e->mimeData()->text(), row)) {
    e->ignore();
    return;
  }
  e->setDropAction(Qt::CopyAction);
  e->accept();
  Q_EMIT Dropped(e->mimeData()->text(), row);
}

void ListViewWidget::keyPressEvent(QKeyEvent* e) {
  // Sent before the base class acts, so a directly connected receiver still sees the current row
  // and selection as they were before the key.
  Q_EMIT KeyPressed(e->key(), static_cast<int>(e->modifiers()));
  QTreeView::keyPressEvent(e);
}

}  // namespace vt::widgets
