#include "ui/messagelist/message_pane.h"

#include <QApplication>

#include "models/main_window.h"
#include "platform/widgets/busy_pointer.h"

namespace vt::ui {

MessageListPane::MessageListPane(MainWindow& window, QWidget* parent)
    : QObject(parent),
      w_(window),
      caption_(new widgets::CaptionBar("Mailbox", 120, parent)),
      list_(new widgets::ListViewWidget(&window.messageList.rows, &window.messageList.images, parent)) {
  caption_->setObjectName("fmeInbox");
  caption_->label()->setObjectName("fmeInboxLabel");
  list_->setObjectName("lstInbox");
  connect(list_, &widgets::ListViewWidget::ColumnClick, this, [this](int column) { ColumnClick(column); });
  // The columns fill the list's width: the priority and attachment columns keep their
  // width, Subject, Address, Date and Time share the rest in proportion to their stored
  // widths, and Date and Time are never cut.
  list_->SetFillColumns({1, 2}, {5, 6});
}

void MessageListPane::ColumnClick(int column) {
  widgets::BusyPointer busy;
  Batch([&] { w_.InboxColumnClick(column); });
  list_->SyncColumns();
}

}  // namespace vt::ui
