// The splitters: the gaps that the layout leaves between the panes. A left press in one of
// the five gaps and a move of the mouse change that gap's pane size and lay the window out
// again; over a gap the pointer takes the resize shape; any release ends the drag.
#include <QMouseEvent>
#include <QPushButton>
#include <cmath>

#include "platform/widgets/caption_bar.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/twips.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/frame/frm_main.h"
#include "ui/messagelist/message_pane.h"

namespace vt::ui {

namespace {
constexpr int32_t kStatusHeight = 330;
constexpr int32_t kButtonHeight = 375;
}  // namespace

void frmMain::InstallSplitters() {
  client_->setMouseTracking(true);
  client_->installEventFilter(this);
  // The caption bars, the buttons (all but "Security") and the status bar put the arrow
  // back when the mouse moves onto them, and end a drag on a release.
  std::vector<QWidget*> others = {folders_->caption(), inbox_->caption(), fmeContacts_, fmeFavorites_,
                                  fmePreview_,         fmeNotebook_,      statusBar_};
  for (auto* b : upperButtons_) others.push_back(b);
  for (auto* b : lowerButtons_)
    if (b->objectName() != "JBOOrganize") others.push_back(b);
  for (QWidget* w : others) {
    if (!w) continue;
    w->setMouseTracking(true);
    w->installEventFilter(this);
  }
}

int16_t frmMain::SplitterZone(int32_t x, int32_t y) const {
  const LayoutResult& o = layout_;
  const bool files = lstFiles_ && !lstFiles_->isHidden();
  int16_t zone = 0;
  if (o.fmeFolders.right() <= x && x <= o.fmeInbox.left) zone = 1;
  if (o.fmeInbox.right() <= x && x <= o.fmeContacts.left) zone = 2;
  if (o.lstContacts.bottom() <= y && y <= o.fmeFavorites.top && x > o.lstFavorites.left) zone = 3;
  if (o.lstInbox.bottom() <= y && y <= o.mPreviewTop && o.fmeInbox.left < x && x < o.fmeContacts.left) zone = 4;
  if (files && o.WebBrowser1.right() <= x && x <= o.lstFiles.left && o.lstFiles.top <= y && y <= o.lstFiles.bottom())
    zone = 5;
  return zone;
}

void frmMain::SplitterMouseDown(Qt::MouseButton button, int32_t x, int32_t y) {
  if (button != Qt::LeftButton) return;
  const int16_t zone = SplitterZone(x, y);
  if (zone != 0) mSplitterDrag = zone;
}

void frmMain::SplitterMouseMove(int32_t x, int32_t y) {
  if (mSplitterDrag >= 1 && mSplitterDrag <= 5) {
    const int32_t R = pixelsToTwips(client_->width());
    const int32_t B = pixelsToTwips(client_->height());
    const LayoutResult& o = layout_;
    switch (mSplitterDrag) {
      case 1: SizeLeft = x - 75; break;
      case 2: SizeRight = R - 75 - x; break;
      case 3: SizeFavorites = B - kStatusHeight - 75 - y; break;
      case 4: SizePreview = B - kStatusHeight - 75 - y - kButtonHeight - 50; break;
      case 5: SizeFiles = o.lstContacts.left - 75 - x; break;
      default: break;
    }
    DoResize();
  }
  switch (SplitterZone(x, y)) {
    case 1:
    case 2:
    case 5: client_->setCursor(Qt::SizeHorCursor); break;
    case 3:
    case 4: client_->setCursor(Qt::SizeVerCursor); break;
    default: client_->unsetCursor(); break;
  }
}

void frmMain::SplitterMouseUp() { mSplitterDrag = 0; }

bool frmMain::SplitterEvent(QEvent* event) {
  auto twipsOf = [](const QMouseEvent* m, int32_t& x, int32_t& y) {
    const QPointF p = m->position();
    x = pixelsToTwips(static_cast<int32_t>(std::lround(p.x())));
    y = pixelsToTwips(static_cast<int32_t>(std::lround(p.y())));
  };
  int32_t x = 0, y = 0;
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* m = static_cast<QMouseEvent*>(event);
      twipsOf(m, x, y);
      SplitterMouseDown(m->button(), x, y);
      return true;
    }
    case QEvent::MouseMove: {
      auto* m = static_cast<QMouseEvent*>(event);
      twipsOf(m, x, y);
      SplitterMouseMove(x, y);
      return true;
    }
    case QEvent::MouseButtonRelease: SplitterMouseUp(); return true;
    default: return false;
  }
}

}  // namespace vt::ui
