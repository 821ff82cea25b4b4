/*
 * Presents a headless tree of numbered nodes in a Qt tree view. Model changes arrive as
 * notifications before and after the change: plain updates repaint single nodes, while other
 * changes reset the Qt model, after which the view takes expansion and selection from the nodes
 * again. In the other direction, user actions write expansion and selection into the nodes. The
 * syncing_ flag separates the two directions, so that applying a node's state is not taken for a
 * user action. Drags carry a text marker and are judged by the canDrop callback.
 */
#include "platform/widgets/tree_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>

#include "platform/widgets/colors.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/twips.h"

namespace vt::widgets {

// ---------------------------------------------------------------- model
TreeModel::TreeModel(controls::TreeView* tree, const controls::ImageList* images, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree), images_(images) {
  // The tree may outlive this model, so the listener holds a guarded pointer and falls silent once
  // the model is gone.
  QPointer<TreeModel> self(this);
  tree_->AddListener([self](const controls::Change& c, bool about) {
    if (self) self->OnChange(c, about);
  });
}

namespace {
int RowIn(const std::vector<int32_t>& kids, int32_t node) {
  for (std::size_t i = 0; i < kids.size(); ++i)
    if (kids[i] == node) return static_cast<int>(i);
  return -1;
}
}  // namespace

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  std::vector<int32_t> kids = tree_->Children(NodeOf(parent));
  if (static_cast<std::size_t>(row) >= kids.size()) return {};
  // The index carries the node number as its internal id, and the row is only the place among the
  // siblings. Numbers shift on removal, so indexes must not be kept across a reset.
  return createIndex(row, 0, static_cast<quintptr>(kids[static_cast<std::size_t>(row)]));
}

QModelIndex TreeModel::parent(const QModelIndex& child) const {
  const controls::Node* n = tree_->Item(NodeOf(child));
  // A root node has the parent number -1 and gives an invalid index, which is how Qt expects the
  // top level to be marked.
  if (!n || n->Parent == -1) return {};
  return IndexOfNode(n->Parent);
}

QModelIndex TreeModel::IndexOfNode(int32_t node) const {
  const controls::Node* n = tree_->Item(node);
  if (!n) return {};
  int row = RowIn(tree_->Children(n->Parent), node);
  if (row < 0) return {};
  return createIndex(row, 0, static_cast<quintptr>(node));
}

int TreeModel::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only column 0 has children.
  if (parent.isValid() && parent.column() != 0) return 0;
  return static_cast<int>(tree_->Children(NodeOf(parent)).size());
}

int TreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TreeModel::data(const QModelIndex& index, int role) const {
  int32_t id = NodeOf(index);
  const controls::Node* n = tree_->Item(id);
  if (!n) return {};
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(n->Text);
    case Qt::DecorationRole: {
      QIcon normal = ImageIcon(images_, n->Image);
      // With no separate selected picture the normal icon is enough. Otherwise both go into one
      // icon under their modes, and the view picks the one that fits the row's state.
      if (n->SelectedImage.empty() || n->SelectedImage == n->Image) return normal.isNull() ? QVariant() : normal;
      QIcon selected = ImageIcon(images_, n->SelectedImage);
      QIcon both;
      if (!normal.isNull()) {
        both.addPixmap(normal.pixmap(16, 16), QIcon::Normal);
        both.addPixmap(normal.pixmap(16, 16), QIcon::Active);
      }
      if (!selected.isNull()) both.addPixmap(selected.pixmap(16, 16), QIcon::Selected);
      return both.isNull() ? QVariant() : both;
    }
    case Qt::FontRole:
      if (n->Bold) {
        QFont f = QApplication::font();
        f.setBold(true);
        return f;
      }
      return {};
    case Qt::ForegroundRole:
      // Colour 0 counts as no colour of its own, so the row keeps the palette's text colour.
      if (n->ForeColor != 0) return ColorFromRgb(n->ForeColor);
      return {};
    case Qt::BackgroundRole:
      if (id == dropHighlight_) return QApplication::palette().highlight().color().lighter(160);
      return {};
    case Qt::UserRole: return QString::fromStdString(n->Key);
    default: return {};
  }
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
  // The empty area below the rows has an invalid index; it can take drops but nothing else.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

void TreeModel::SetDropHighlight(int32_t node) {
  if (node == dropHighlight_) return;
  int32_t old = dropHighlight_;
  // A number without a node is stored as -1. Both the old and the new row are repainted: going
  // from 3 to 7 touches both, going from 3 to -1 only row 3, as -1 has no index.
  dropHighlight_ = tree_->Item(node) ? node : -1;
  for (int32_t n : {old, dropHighlight_}) {
    QModelIndex i = IndexOfNode(n);
    if (i.isValid()) Q_EMIT dataChanged(i, i, {Qt::BackgroundRole});
  }
}

void TreeModel::BeginUpdate() {
  // Calls may be nested and only the outermost pair resets: Begin, Begin, End, End gives one
  // reset, at the last End. Change notifications in between are dropped, since the reset covers
  // them.
  if (updating_++ == 0) beginResetModel();
}

void TreeModel::EndUpdate() {
  // A surplus EndUpdate is ignored, so the counter never goes below zero.
  if (updating_ <= 0) return;
  if (--updating_ == 0) {
    endResetModel();
    // Sent after the reset has ended, because the view needs valid new indexes to restore its
    // state.
    Q_EMIT NodesReset();
  }
}

void TreeModel::OnChange(const controls::Change& c, bool about) {
  if (updating_ > 0) return;
  if (c.kind == controls::Change::Updated) {
    if (about) return;
    // The range includes both ends: first 4 and last 6 touch three nodes. The repaint comes first,
    // then the view adjusts expansion and selection.
    for (int32_t n = c.first; n <= c.last; ++n) {
      QModelIndex i = IndexOfNode(n);
      if (i.isValid()) Q_EMIT dataChanged(i, i);
      Q_EMIT NodeTouched(n);
    }
    return;
  }
  // Additions, removals (which take the subtree and renumber the nodes) and moves: the
  // tree is small, so the view is rebuilt; expansion and selection come back from the nodes.
  if (about) {
    // The highlighted number may mean another node after the change, so it is dropped. The reset
    // has to open before the tree changes, as Qt requires.
    dropHighlight_ = -1;
    beginResetModel();
    resetOpen_ = true;
  } else if (resetOpen_) {
    // Closes only a reset that was opened here. If the notice before the change was skipped inside
    // an update block, there is nothing to end.
    resetOpen_ = false;
    endResetModel();
    Q_EMIT NodesReset();
  }
}

// ---------------------------------------------------------------- view
TreeViewWidget::TreeViewWidget(controls::TreeView* tree, const controls::ImageList* images, QWidget* parent)
    : QTreeView(parent), model_(new TreeModel(tree, images, this)) {
  setModel(model_);
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::CopyAction);
  setIconSize(QSize(16, 16));
  setIndentation(16);

  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) {
    if (syncing_) return;
    // Written straight into the node, so the state outlasts a model reset, which collapses the
    // view.
    if (auto* n = model_->tree()->Item(TreeModel::NodeOf(i))) n->Expanded = true;
  });
  connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& i) {
    if (syncing_) return;
    if (auto* n = model_->tree()->Item(TreeModel::NodeOf(i))) n->Expanded = false;
  });
  connect(model_, &TreeModel::NodeTouched, this, [this](int n) { ApplyNode(n); });
  connect(model_, &TreeModel::NodesReset, this, [this]() { ApplyAll(); });
  // The tree may hold nodes already, and no notification will come for those.
  ApplyAll();
}

int32_t TreeViewWidget::NodeAt(const QPoint& viewportPos) const { return TreeModel::NodeOf(indexAt(viewportPos)); }

void TreeViewWidget::ApplyNode(int32_t node) {
  // While an update block is open the indexes are about to be void; ApplyAll does the work at its
  // end.
  if (model_->updating()) return;
  controls::TreeView* t = model_->tree();
  const controls::Node* n = t->Item(node);
  if (!n) return;
  QModelIndex i = model_->IndexOfNode(node);
  if (!i.isValid()) return;
  syncing_ = true;
  if (n->Expanded != isExpanded(i)) setExpanded(i, n->Expanded);
  QItemSelectionModel* sm = selectionModel();
  // Selection is compared first, so a text change to the selected node does not scroll the view
  // back to it.
  if (t->SelectedItem() == node) {
    if (sm->currentIndex() != i || !sm->isSelected(i)) {
      sm->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect);
      scrollTo(i);
    }
  } else if (sm->currentIndex() == i) {
    // The view still stands on a node the tree no longer has selected: both the selection and the
    // current index are taken away.
    sm->clearSelection();
    sm->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  syncing_ = false;
}

void TreeViewWidget::ApplyAll() {
  controls::TreeView* t = model_->tree();
  syncing_ = true;
  for (int32_t n = 1; n <= t->count(); ++n) {
    // After a reset the rows start collapsed, so only expanded nodes need work. Nodes are numbered
    // from 1 to count().
    if (!t->Item(n)->Expanded) continue;
    QModelIndex i = model_->IndexOfNode(n);
    if (i.isValid()) setExpanded(i, true);
  }
  QModelIndex sel = model_->IndexOfNode(t->SelectedItem());
  if (sel.isValid()) {
    selectionModel()->setCurrentIndex(sel, QItemSelectionModel::ClearAndSelect);
    scrollTo(sel);
  } else {
    selectionModel()->clear();
  }
  syncing_ = false;
}

void TreeViewWidget::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTreeView::currentChanged(current, previous);
  if (syncing_ || model_->updating()) return;
  int32_t node = TreeModel::NodeOf(current);
  // Nothing is reported when the current row vanishes or is already the tree's selection.
  // Otherwise the tree is told first, so a NodeClick handler finds the new node selected.
  if (node == -1 || node == model_->tree()->SelectedItem()) return;
  syncing_ = true;
  model_->tree()->Select(node);
  syncing_ = false;
  Q_EMIT NodeClick(node);
}

void TreeViewWidget::contextMenuEvent(QContextMenuEvent* e) {
  // The node is taken from the pointer's position, not from the selection.
  Q_EMIT ContextMenuRequested(e->globalPos(), NodeAt(e->pos()));
  e->accept();
}

// Replaces Qt's own drag, which would use the model's data: a listener gets the node and can start
// the drag with StartTextDrag and a marker.
void TreeViewWidget::startDrag(Qt::DropActions) { Q_EMIT DragStarted(TreeModel::NodeOf(currentIndex())); }

void TreeViewWidget::StartTextDrag(const QString& marker) {
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  mime->setText(marker);
  drag->setMimeData(mime);
  // Blocks until the drop or its cancellation, then the target mark is cleared however the drag
  // ended.
  drag->exec(Qt::CopyAction, Qt::CopyAction);
  SetDropHighlight(-1);
}

void TreeViewWidget::dragEnterEvent(QDragEnterEvent* e) {
  // Any text is let in here, since move events follow only an accepted enter; source and target
  // are checked on each move and again at the drop.
  if (e->mimeData()->hasText()) {
    e->setDropAction(Qt::CopyAction);
    e->accept();
  } else {
    e->ignore();
  }
}

void TreeViewWidget::dragMoveEvent(QDragMoveEvent* e) {
  int32_t node = NodeAt(e->position().toPoint());
  QString text = e->mimeData()->hasText() ? e->mimeData()->text() : QString();
  // Sent before the decision, so listeners hear of refused drags too, with an empty text when the
  // drag has none.
  Q_EMIT DragOver(text, node);
  // A text drag held near an edge scrolls the tree one line per move: within 200 twips of
  // the bottom down, within 100 twips of the top up.
  if (!text.isEmpty()) {
    // Scrolling comes before the target check, so a drag over a row that refuses it can still
    // reach rows out of sight.
    const int y = e->position().toPoint().y();
    if (y > viewport()->height() - twips(200)) {
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    } else if (y < twips(100)) {
      verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    }
  }
  // Drag markers come only from this program's own panes: a drag from outside is refused.
  if (e->source() && !text.isEmpty() && canDrop && canDrop(text, node)) {
    SetDropHighlight(node);
    e->setDropAction(Qt::CopyAction);
    e->accept();
  } else {
    SetDropHighlight(-1);
    e->ignore();
  }
}

void TreeViewWidget::dragLeaveEvent(QDragLeaveEvent* e) {
  SetDropHighlight(-1);
  e->accept();
}

void TreeViewWidget::dropEvent(QDropEvent* e) {
  int32_t node = NodeAt(e->position().toPoint());
  SetDropHighlight(-1);
  // The target is asked again instead of relying on the last move. A refused drop is ignored and
  // sends no Dropped signal.
  if (!e->source() || !e->mimeData()->hasText() || !canDrop || !canDrop(e->mimeData()->text(), node)) {
    e->ignore();
    return;
  }
  e->setDropAction(Qt::CopyAction);
  e->accept();
  Q_EMIT Dropped(e->mimeData()->text(), node);
}

void TreeViewWidget::keyPressEvent(QKeyEvent* e) {
  // Listeners hear the key before the tree acts on it, so on an arrow key they still see the old
  // current row.
  Q_EMIT KeyPressed(e->key(), static_cast<int>(e->modifiers()));
  QTreeView::keyPressEvent(e);
}

}  // namespace vt::widgets
