// A Qt view of the headless list view: a table model that follows the list's change
// notifications (no widget per row), and a report-style view with header clicks, context
// menu, double click, selection kept in step with the rows' Selected flags both ways, and
// drag and drop reported as signals. Positions and columns in signals are 1-based.
#pragma once
#include <QAbstractTableModel>
#include <QTreeView>
#include <functional>
#include <string>
#include <vector>

#include "platform/controls/controls.h"

namespace vt::widgets {

class ListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // The list and the image list must outlive the model.
  ListModel(controls::ListView* list, const controls::ImageList* images, QObject* parent = nullptr);

  // A row's index without asking the counts through the model's virtual calls (a view
  // asks for every row as it lays them out).
  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  controls::ListView* list() const { return list_; }
  const controls::ImageList* images() const { return images_; }
  void SetImages(const controls::ImageList* images);

  // Reads ColumnHeaders again (the list does not announce changes of its headers). The
  // views hear of a header only when its text, icon or alignment changed: a view lays out
  // every row again at a header change, and the main window syncs its lists' headers at
  // every resize.
  void SyncColumns();
  // Between BeginUpdate and EndUpdate the model ignores single changes and resets once at
  // the end: for filling or emptying many rows at once. Calls nest.
  void BeginUpdate();
  void EndUpdate();
  bool updating() const { return updating_ > 0; }

 Q_SIGNALS:
  // After the rows were reset (a refill, a sort): the view lays out its selection again.
  void RowsReset();
  // A row's fields changed (0-based row).
  void RowTouched(int row);
  void RowsInsertedAt(int first, int last);

 private:
  void OnChange(const controls::Change& c, bool about);
  // Takes the headers' texts, icons and alignments as the views were last told them; true
  // when one of them changed.
  bool RememberHeaders();
  struct ToldHeader {
    std::string text, icon;
    int32_t alignment = 0;
    bool operator==(const ToldHeader&) const = default;
  };
  std::vector<ToldHeader> told_;
  controls::ListView* list_;
  const controls::ImageList* images_;
  int columns_ = 1;
  int updating_ = 0;
  bool resetOpen_ = false;
};

class ListViewWidget : public QTreeView {
  Q_OBJECT
 public:
  ListViewWidget(controls::ListView* list, const controls::ImageList* images, QWidget* parent = nullptr);

  ListModel* listModel() const { return model_; }
  controls::ListView* list() const { return model_->list(); }

  // Column widths from ColumnHeaders (twips); call after changing the headers.
  void SyncColumns();
  // Makes the columns fill the view's width: the columns in `fixed` (0-based) keep their
  // widths, the others share the rest in proportion to their stored widths, and those in
  // `whole` never get narrower than their header and the rows on show need. The stored
  // widths stay the user's: a dragged column's stored width changes in proportion, and
  // the columns fill the width again when the drag ends.
  void SetFillColumns(std::vector<int> fixed, std::vector<int> whole);
  void FitColumns();
  // The width the rows on show need in a column (0-based).
  int ColumnContentWidth(int column) const { return sizeHintForColumn(column); }
  // Scrolls so that the row at a 1-based position is visible.
  void EnsureVisible(int32_t position);
  // 1-based position of the row at a point of the viewport, -1 when none.
  int32_t RowAt(const QPoint& viewportPos) const;
  // The rows on show (1-based first and last; none while the view is hidden): what the
  // list's ShownRows answers.
  std::pair<int32_t, int32_t> ShownRows() const;
  // Starts a drag carrying one plain-text marker with the copy effect.
  void StartTextDrag(const QString& marker);
  // Decides whether a drop of this text on the row at a position (-1: empty area) is taken.
  std::function<bool(const QString& text, int32_t position)> canDrop;
  // Selects the rows the list has selected, and makes the first of them the current row,
  // as the view does after a reset.
  void SyncSelection() { SelectAllFromModel(); }
  void BeginUpdate() { model_->BeginUpdate(); }
  void EndUpdate() { model_->EndUpdate(); }

 Q_SIGNALS:
  void ColumnClick(int column);        // 1-based column of the header clicked
  void ItemClick(int position);        // a row was clicked
  void ItemDoubleClick(int position);  // a row was double-clicked or activated
  void SelectionChanged();             // the user changed the selection
  void ContextMenuRequested(const QPoint& globalPos, int position);
  void DragStarted();  // the user began to drag the selection
  void Dropped(const QString& text, int position);
  void KeyPressed(int key, int modifiers);

 protected:
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dragMoveEvent(QDragMoveEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SelectFromModel(int firstRow, int lastRow);
  void SelectAllFromModel();
  ListModel* model_;
  bool syncing_ = false;
  bool fill_ = false;
  std::vector<int> fixed_, whole_;
  double fillScale_ = 1.0;  // shown width / stored width of the shared columns
};

}  // namespace vt::widgets
