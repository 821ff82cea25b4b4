// The message list pane of the main window: its caption bar (the heading text of the
// selected node) and the list of mail and letter rows (the view lstInbox of the main
// window's messageList, shown through a model: no widget per row). Header clicks sort;
// the main window places both.
#pragma once
#include <QObject>
#include <functional>

#include "platform/widgets/caption_bar.h"
#include "platform/widgets/list_view.h"

namespace vt {
class MainWindow;
}

namespace vt::ui {

class MessageListPane : public QObject {
  Q_OBJECT
 public:
  MessageListPane(MainWindow& window, QWidget* parent);

  widgets::CaptionBar* caption() const { return caption_; }
  widgets::ListViewWidget* list() const { return list_; }

  // Runs a change of many rows as one reset of the view.
  template <class F>
  void Batch(F&& f) {
    list_->BeginUpdate();
    f();
    list_->EndUpdate();
  }
  // The header click: hourglass, sort mark moved, rows sorted again.
  void ColumnClick(int column);

 private:
  MainWindow& w_;
  widgets::CaptionBar* caption_;
  widgets::ListViewWidget* list_;
};

}  // namespace vt::ui
