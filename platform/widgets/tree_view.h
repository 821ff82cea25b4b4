// A Qt view of the headless tree view. Display order comes from TreeView::Children, images
// from an image list by key (or 1-based index), the selected node and the expanded state
// follow the model both ways. Drag and drop is reported through signals; the caller starts
// drags and decides drops. Node indexes in signals are the model's 1-based indexes.
#pragma once
#include <QAbstractItemModel>
#include <QTreeView>
#include <functional>

#include "platform/controls/controls.h"

namespace vt::widgets {

class TreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  TreeModel(controls::TreeView* tree, const controls::ImageList* images, QObject* parent = nullptr);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  controls::TreeView* tree() const { return tree_; }
  // The Qt index of a node (1-based model index), invalid for -1 or a bad index.
  QModelIndex IndexOfNode(int32_t node) const;
  static int32_t NodeOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<int32_t>(index.internalId()) : -1;
  }
  void BeginUpdate();
  void EndUpdate();
  bool updating() const { return updating_ > 0; }
  void SetDropHighlight(int32_t node);
  int32_t dropHighlight() const { return dropHighlight_; }

 Q_SIGNALS:
  void NodesReset();
  void NodeTouched(int node);

 private:
  void OnChange(const controls::Change& c, bool about);
  controls::TreeView* tree_;
  const controls::ImageList* images_;
  int updating_ = 0;
  bool resetOpen_ = false;
  int32_t dropHighlight_ = -1;
};

class TreeViewWidget : public QTreeView {
  Q_OBJECT
 public:
  TreeViewWidget(controls::TreeView* tree, const controls::ImageList* images, QWidget* parent = nullptr);

  TreeModel* treeModel() const { return model_; }
  controls::TreeView* tree() const { return model_->tree(); }
  // Node index at a point of the viewport, -1 when none (the hit test).
  int32_t NodeAt(const QPoint& viewportPos) const;
  // Shows a node as the drop target (-1: none).
  void SetDropHighlight(int32_t node) { model_->SetDropHighlight(node); }
  int32_t DropHighlight() const { return model_->dropHighlight(); }
  void StartTextDrag(const QString& marker);
  std::function<bool(const QString& text, int32_t node)> canDrop;
  void BeginUpdate() { model_->BeginUpdate(); }
  void EndUpdate() { model_->EndUpdate(); }

 Q_SIGNALS:
  void NodeClick(int node);  // the user selected a node (click or keys)
  void ContextMenuRequested(const QPoint& globalPos, int node);
  void DragStarted(int node);
  void DragOver(const QString& text, int node);
  void Dropped(const QString& text, int node);
  void KeyPressed(int key, int modifiers);

 protected:
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dragLeaveEvent(QDragLeaveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ApplyNode(int32_t node);
  void ApplyAll();
  TreeModel* model_;
  bool syncing_ = false;
};

}  // namespace vt::widgets
