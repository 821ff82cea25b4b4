// The controls the dialogs build their pages from, placed in twips: a bold-captioned frame,
// wrapping labels, check boxes, memo boxes and picture buttons, and the tab strip with the
// panel under it of a dialog whose pages are switched by tabs.
#pragma once
#include <QString>
#include <QWidget>
#include <Qt>
#include <string>

#include "base/globals.h"
#include "core/ready_hold.h"

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QTabBar;

namespace vt::widgets {
class PictureButton;
}  // namespace vt::widgets

namespace vt::ui {

// Places the control at a rectangle given in twips.
void PlaceTwips(QWidget* w, int left, int top, int width, int height);
// A group box with a bold caption.
QGroupBox* BoldFrame(QWidget* parent, const char* caption);
// A word-wrapping label at the rectangle.
QLabel* PageLabel(QWidget* parent, const QString& text, int left, int top, int width, int height,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);
QCheckBox* PageCheck(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                     int height, bool bold = false);
// A plain-text box that always shows its vertical scroll bar.
QPlainTextEdit* PageMemo(QWidget* parent, const char* name, int left, int top, int width, int height);
// A button with an optional picture that is never the default by focus (not placed).
widgets::PictureButton* PageButton(QWidget* parent, const char* name, const QString& caption,
                                   const std::string& picture);

// The tab strip of a paged dialog ("TabStrip1"): tabs as wide as their text, no base line,
// no scroll buttons.
QTabBar* PageTabs(QWidget* dialog);
// The panel ("TabPanel") drawn under the tab strip, behind the pages.
QFrame* PagePanel(QWidget* dialog, int left, int top, int width, int height);
// A paged dialog's tabs are known by keys, one per tab in order (`keys`, `count` of them).
// The index of `key`, -1 when no tab has it.
int TabIndexOf(const char* const* keys, int count, const std::string& key);
// The key of the strip's current tab, "" when none.
std::string CurrentTabKey(const QTabBar* tabs, const char* const* keys, int count);
// Makes the tab of `key` current; nothing changes when no tab has it.
void SelectTabKey(QTabBar* tabs, const char* const* keys, int count, const std::string& key);
// Shows the page at `index` and hides the others (all of them when index is out of range).
template <class Pages>
void ShowOnlyPage(const Pages& pages, int index) {
  int i = 0;
  QWidget* shown = nullptr;
  for (QWidget* p : pages) {
    p->hide();
    if (i++ == index) shown = p;
  }
  if (shown) shown->show();
}

// The button row of a small settings dialog `width` twips wide whose controls end at `top`
// (pixels): Help at the left, Cancel and Save at the right, each 1200 x 375 twips and
// 120 twips from the edges; the dialog gets its fixed size, ending 120 twips under them.
void PlaceHelpCancelSave(QWidget* dialog, int width, int top, QWidget* help, QWidget* cancel, QWidget* save);

// Shows a modal dialog of type Dialog while the client is ready, holding gReady at 0 for
// as long as it is open; nothing when the client is not ready.
template <class Dialog>
void ExecWhenReady(QWidget* owner) {
  if (gReady != 1) return;
  ReadyHold hold;
  Dialog window(owner);
  window.exec();
}

}  // namespace vt::ui
