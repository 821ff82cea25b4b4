/*
 * Builds single controls for dialog pages and maps tab keys to tab positions. Each builder makes
 * its control a child of the given parent, so Qt deletes it with that parent, and returns it for
 * the caller to fill and connect. The tab functions keep no state: the caller passes the same key
 * array each time, in the order its tabs were added.
 */
#include "ui/dialogs/dialog_controls.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabBar>

#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"

namespace vt::ui {

void PlaceTwips(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(twips(left), twips(top), twips(width), twips(height));
}

void PlaceHelpCancelSave(QWidget* dialog, int width, int top, QWidget* help, QWidget* cancel, QWidget* save) {
  constexpr int kMargin = 120, kButtonWidth = 1200, kButtonHeight = 375;
  help->setGeometry(twips(kMargin), top, twips(kButtonWidth), twips(kButtonHeight));
  save->setGeometry(twips(width - kMargin - kButtonWidth), top, twips(kButtonWidth), twips(kButtonHeight));
  // With width 6000, Save starts at 4680 and Cancel at 3360, which leaves 120 twips between them.
  // `top` is already in pixels and must not go through twips().
  cancel->setGeometry(twips(width - 2 * (kMargin + kButtonWidth)), top, twips(kButtonWidth), twips(kButtonHeight));
  dialog->setFixedSize(twips(width), top + twips(kButtonHeight + kMargin));
}

QGroupBox* BoldFrame(QWidget* parent, const char* caption) {
  auto* f = new QGroupBox(caption, parent);
  // Qt passes a widget's font on to its children, so controls put in this frame turn bold unless
  // they set their own weight.
  QFont bold = f->font();
  bold.setBold(true);
  f->setFont(bold);
  return f;
}

QLabel* PageLabel(QWidget* parent, const QString& text, int left, int top, int width, int height, Qt::Alignment align) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setAlignment(align);
  PlaceTwips(l, left, top, width, height);
  return l;
}

QCheckBox* PageCheck(QWidget* parent, const char* name, const QString& caption, int left, int top, int width,
                     int height, bool bold) {
  auto* c = new QCheckBox(caption, parent);
  c->setObjectName(name);
  if (bold) {
    QFont f = c->font();
    f.setBold(true);
    c->setFont(f);
  }
  PlaceTwips(c, left, top, width, height);
  return c;
}

QPlainTextEdit* PageMemo(QWidget* parent, const char* name, int left, int top, int width, int height) {
  auto* m = new QPlainTextEdit(parent);
  m->setObjectName(name);
  m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  PlaceTwips(m, left, top, width, height);
  return m;
}

widgets::PictureButton* PageButton(QWidget* parent, const char* name, const QString& caption,
                                   const std::string& picture) {
  auto* b = new widgets::PictureButton(caption, parent);
  b->setObjectName(name);
  // Otherwise a focused button would take Enter away from the dialog's default button.
  b->setAutoDefault(false);
  if (!picture.empty()) b->SetPicture(picture);
  return b;
}

QTabBar* PageTabs(QWidget* dialog) {
  auto* tabs = new QTabBar(dialog);
  tabs->setObjectName("TabStrip1");
  tabs->setDrawBase(false);
  tabs->setExpanding(false);
  tabs->setUsesScrollButtons(false);
  return tabs;
}

QFrame* PagePanel(QWidget* dialog, int left, int top, int width, int height) {
  auto* panel = new QFrame(dialog);
  panel->setObjectName("TabPanel");
  panel->setFrameShape(QFrame::StyledPanel);
  PlaceTwips(panel, left, top, width, height);
  // Goes beneath its siblings, so pages created before the panel stay visible too.
  panel->lower();
  return panel;
}

int TabIndexOf(const char* const* keys, int count, const std::string& key) {
  for (int i = 0; i < count; ++i)
    if (key == keys[i]) return i;
  return -1;
}

std::string CurrentTabKey(const QTabBar* tabs, const char* const* keys, int count) {
  const int i = tabs->currentIndex();
  // The index is -1 on an empty strip; the upper bound covers a strip with more tabs than keys.
  return i >= 0 && i < count ? keys[i] : "";
}

void SelectTabKey(QTabBar* tabs, const char* const* keys, int count, const std::string& key) {
  const int i = TabIndexOf(keys, count, key);
  // Choosing the tab that is already current emits no currentChanged, so the dialog's handler does
  // not run then.
  if (i != -1) tabs->setCurrentIndex(i);
}

}  // namespace vt::ui
