#include "ui/frame/frm_main.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <cmath>
#include <optional>

#include "base/dates.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/version.h"
#include "core/contacts_panes.h"
#include "core/document.h"
#include "core/folder_counts.h"
#include "core/hooks.h"
#include "core/list_headings.h"
#include "core/prefs.h"
#include "core/startup.h"
#include "pipeline/autoletters.h"
#include "pipeline/filing.h"
#include "pipeline/status.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/busy_pointer.h"
#include "platform/widgets/caption_bar.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/on_screen.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/plain_text.h"
#include "platform/widgets/status_bar.h"
#include "platform/widgets/twips.h"
#include "platform/widgets/window_place.h"
#include "ui/contacts/contacts_pane.h"
#include "ui/dialogs/work_progress.h"
#include "ui/foldertree/folder_pane.h"
#include "ui/messagelist/inbox_style.h"
#include "ui/messagelist/message_pane.h"
#include "ui/notebook/notebook_pane.h"
#include "ui/preview/attachment_list.h"
#include "ui/preview/preview_pane.h"
#include "ui/tray/frm_tray.h"

namespace vt::ui {

namespace {

using widgets::PixelsToTwips;
using widgets::TwipsToPixels;

QIcon TrayImage() {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 0, 128));
  p.setPen(Qt::NoPen);
  p.drawRoundedRect(2, 6, 28, 20, 3, 3);
  p.setPen(QPen(Qt::white, 2));
  p.drawLine(4, 8, 16, 18);
  p.drawLine(16, 18, 28, 8);
  return QIcon(pm);
}

}  // namespace

frmMain::frmMain() {
  // Every window of the client opens wholly on the screen, a remembered place included.
  widgets::KeepWindowsOnScreen();
  messageList.mailRowStyle = InboxStyleRow;
  setWindowTitle(kProductName);
  setWindowIcon(TrayImage());
  BuildImageLists();
  BuildMenus();
  BuildPanes();
  preview_ = new PreviewPane(*this, client_);
  preview_->DoResize = [this] { DoResize(); };
  // The preview holds still while the tree's menu is prepared and shown; it runs again
  // whatever the menu did.
  folders_->onMenu = [this](bool showing) {
    if (showing)
      preview_->tmrPreview().stop();
    else
      preview_->tmrPreview().start();
  };
  SetPreviewWidgets(preview_->fmePreview(), preview_->WebBrowser1(), preview_->lstFiles()->view());
  preview_->lstFiles()->EndSplitterDrag = [this] { mSplitterDrag = 0; };
  if (auto* edit = qobject_cast<QMenu*>(mnuEditFind_->parent()))
    edit->insertAction(mnuEditFind_, preview_->mnuEditCopy());
  tmrSave_.setInterval(60000);
  connect(&tmrSave_, &QTimer::timeout, this, [this] { tmrSaveTimer(); });
  tmrHeadings_.setInterval(1000);
  connect(&tmrHeadings_, &QTimer::timeout, this, [this] { tmrHeadingsTimer(); });
  // The hidden sort column is put back to width 0 when its width changes, instead of
  // looking every 100 ms (an idle window then does not wake for it).
  connect(inbox_->list()->header(), &QHeaderView::sectionResized, this, [this](int logical, int, int) {
    if (logical != 0) return;
    QTimer::singleShot(0, this, [this] {
      if (!messageList.rows.ColumnHeaders.empty() && messageList.rows.ColumnHeaders[0].Width > 0) {
        tmrSentryTimer();
        inbox_->list()->SyncColumns();
      }
    });
  });
  tmrOutboxDraw_.setInterval(5000);
  connect(&tmrOutboxDraw_, &QTimer::timeout, this, [this] { tmrOutboxDrawTimer(); });
  tmrFolders_.setInterval(5000);
  connect(&tmrFolders_, &QTimer::timeout, this, [this] { tmrFoldersTimer(); });
  // After a sort of a long list, the places of the rows' subjects and addresses are found
  // while the window idles, a slice at a time, for the first click on those columns.
  tmrPlaceAhead_.setInterval(5);
  connect(&tmrPlaceAhead_, &QTimer::timeout, this, [this] {
    if (!messageList.PlaceRowsAheadStep()) tmrPlaceAhead_.stop();
  });
  messageList.rowsToPlace = [this] {
    if (!tmrPlaceAhead_.isActive()) tmrPlaceAhead_.start();
  };
  BuildListCommands();
  notebook_ = new NotebookPane(*this, this, fmeNotebook_, lstNotebookView_);
  notebook_->doResize = [this] { DoResize(); };
  notebook_->selectLine = [this](const std::string& key) { InboxSelectLine(key); };
  notebook_->beep = [this] { Beep(); };
  notebook_->holdFolderTree = [this](bool hold) {
    if (hold)
      folders_->tree()->BeginUpdate();
    else
      folders_->tree()->EndUpdate();
  };
  // Over the notebook list too, a mouse move sets the arrow and a release ends a splitter drag.
  lstNotebookView_->viewport()->setMouseTracking(true);
  lstNotebookView_->viewport()->installEventFilter(this);
  if (auto* view = qobject_cast<QMenu*>(mnuToolsLabels_->parent())) view->addAction(notebook_->mnuViewNotebook());
  if (auto* file = qobject_cast<QMenu*>(mnuFileExit_->parent()))
    file->insertAction(mnuFileExit_, notebook_->mnuFilePlandeck());
  if (auto* messages = findChild<QMenu*>("mnuMessages")) {
    messages->addAction(notebook_->mnuMessagesNote());
    messages->addAction(notebook_->mnuMessagesSticky());
  }
  BuildCommandMenus();
  BuildFrameMenus();
  InstallSplitters();
  FormLoad();
}

void frmMain::BuildImageLists() {
  // Pictures of the lists and the tree, by the keys the rows and nodes carry.
  for (const char* k : {"mail",
                        "flagged",
                        "paperclip",
                        "sorted",
                        "known",
                        "disabled",
                        "error",
                        "information",
                        "reply",
                        "forward",
                        "signed",
                        "mail-error",
                        "encrypted",
                        "spam",
                        "securityhigh",
                        "template",
                        "draft",
                        "verified",
                        "caution",
                        "mailbox",
                        "receipts-deleted",
                        "receipts-read",
                        "receipts-partial",
                        "banned",
                        "note",
                        "contact",
                        "group"})
    messageList.images.Add(k);
  for (const char* k : {"folder", "folder-open", "mailbox", "mailbox-away", "trash", "drafts", "sent",
                        "mailbox-disabled", "mailbox-error", "folder-alert", "folder-flagged"})
    folderTree.images.Add(k);
  folderTree.images.Add("default mailbox", "mailbox-default");
}

void frmMain::BuildPanes() {
  client_ = new QWidget(this);
  client_->setObjectName("client");
  setCentralWidget(client_);

  static const char* kUpper[][3] = {{"JBNew", "New", "new"},
                                    {"JBReply", "Reply", "reply"},
                                    {"JBReplyAll", "Reply All", "replyall"},
                                    {"JBForward", "Forward", "forward"},
                                    {"JBContact", "+ Contact", "addcontact"},
                                    {"JBFlag", "Priority", "priority"},
                                    {"JBFind", "Find", "find"},
                                    {"JBDelete", "Delete", "delete"}};
  static const char* kLower[][3] = {{"JBRead", "Read All", "readall"},
                                    {"JBODeleteReceipts", "Delete Receipts", "deletereceipts"},
                                    {"JBOSMTP", "Organize", "organize"},
                                    {"JBOOrganize", "Security", "security"},
                                    {"JBOServer", "Quarantine", "quarantine"},
                                    {"cmdEmptyTrash", "Empty Trash", "emptytrash"}};
  for (const auto& b : kUpper) {
    auto* button = new widgets::PictureButton(b[1], client_);
    button->setObjectName(b[0]);
    button->SetPicture(b[2]);
    upperButtons_.push_back(button);
  }
  for (const auto& b : kLower) {
    auto* button = new widgets::PictureButton(b[1], client_);
    button->setObjectName(b[0]);
    button->SetPicture(b[2]);
    lowerButtons_.push_back(button);
  }
  connect(upperButtons_[6], &QPushButton::clicked, this, [this] { FindToggle(); });

  QFont heading = font();
  heading.setPointSize(12);
  heading.setBold(true);
  lblMain_ = widgets::PlainLabel(new QLabel(client_));
  lblMain_->setObjectName("lblMain");
  lblMain_->setFont(heading);
  lblMain_->setAutoFillBackground(true);
  QPalette pm = lblMain_->palette();
  pm.setColor(QPalette::Window, QColor(122, 150, 223));  // the inactive caption
  pm.setColor(QPalette::WindowText, Qt::white);
  lblMain_->setPalette(pm);
  lblMain_->hide();
  lblTime_ = widgets::PlainLabel(new QLabel(client_));
  lblTime_->setObjectName("lblTime");
  lblTime_->setFont(heading);
  lblTime_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblTime_->setAutoFillBackground(true);
  lblTime_->setPalette(pm);
  lblTime_->hide();

  folders_ = new FolderPane(*this, client_);
  folders_->onRedraw = [this] { DoRedraw(); };
  inbox_ = new MessageListPane(*this, client_);
  folders_->listEmpty = [this] { return messageList.rows.count() == 0; };

  fmeContacts_ = new widgets::CaptionBar("Contacts", 90, client_);
  fmeContacts_->setObjectName("fmeContacts");
  lstContactsView_ = new widgets::ListViewWidget(&contactList.rows, &contactList.images, client_);
  lstContactsView_->setObjectName("lstContacts");
  lstContactsView_->setHeaderHidden(true);
  fmeFavorites_ = new widgets::CaptionBar("Favorites", 90, client_);
  fmeFavorites_->setObjectName("fmeFavorites");
  lstFavoritesView_ = new widgets::ListViewWidget(&favoriteList.rows, &favoriteList.images, client_);
  lstFavoritesView_->setObjectName("lstFavorites");
  lstFavoritesView_->setHeaderHidden(true);
  contactCommands_ = std::make_unique<ContactCommands>(*this, this);
  contactCommands_->contactsList = lstContactsView_;
  contactCommands_->openLetter = [this](const std::shared_ptr<clsLetter>& l) {
    return openLetterWindow && openLetterWindow(l);
  };
  contactCommands_->forwardTo = [this](const std::string& address) {
    if (outboxForwardTo) outboxForwardTo(address);
  };
  contactsPane_ = new ContactsPane(*this, lstContactsView_, *contactCommands_, this);
  favoritesPane_ = new FavoritesPane(*this, lstFavoritesView_, *contactCommands_, this);
  contactCommands_->paneTimers = [this](bool on) {
    for (QTimer* t : {&contactsPane_->tmrContacts(), &favoritesPane_->tmrFavorites()}) on ? t->start() : t->stop();
  };
  editContact = [this](const std::string& key) { contactCommands_->ContactEdit(key); };
  contactsAddSenders = [this] {
    contactCommands_->ContactsAddSenders();
    InboxSetFocus();
  };
  InstallOutlookImportMenu(this, *contactCommands_);
  for (auto* view : {lstContactsView_, lstFavoritesView_}) view->viewport()->installEventFilter(this);
  fmeNotebook_ = new widgets::CaptionBar("Notebook", 120, client_);
  fmeNotebook_->setObjectName("fmeNotebook");
  fmeNotebook_->hide();
  lstNotebookView_ = new widgets::ListViewWidget(&notebookList.rows, &messageList.images, client_);
  lstNotebookView_->setObjectName("lstNotebook");
  lstNotebookView_->hide();

  shpFind_ = new QFrame(client_);
  shpFind_->setObjectName("shpFind");
  shpFind_->setFrameShape(QFrame::StyledPanel);
  lblFind_ = new QLabel("Word or phrase to look for:", shpFind_);
  lblFind_->setObjectName("lblFind");
  lblFind_->move(twips(120), twips(200));
  txtFind_ = new QLineEdit(shpFind_);
  txtFind_->setObjectName("txtFind");
  jbSearch_ = new widgets::PictureButton("Search", shpFind_);
  jbSearch_->setObjectName("jbSearch");
  jbSearch_->SetPicture("find");
  shpFind_->hide();

  auto* heading2 = new QFrame(client_);
  heading2->setObjectName("fmePreview");
  heading2->setFrameShape(QFrame::StyledPanel);
  fmePreview_ = heading2;
  auto* browser = new widgets::HtmlView(client_);
  browser->setObjectName("WebBrowser1");
  webBrowser_ = browser;
  lstFiles_ = new QWidget(client_);
  lstFiles_->setObjectName("lstFiles");
  lstFiles_->hide();

  statusLine.Ensure();
  statusBar_ = new widgets::StatusBarWidget(&statusLine.panels, &messageList.images, client_);
  statusBar_->setObjectName("sbStatusBar");
  statusBar_->setSizeGripEnabled(false);
  cbStatus_ = new QCheckBox("Available", client_);
  cbStatus_->setObjectName("cbStatus");
  cbStatus_->setChecked(true);  // the user is available when the client starts (not stored)
  cbStatus_->raise();

  // The least size the stored place is corrected to (what is stored is this size: the
  // window's inside, its menu bar included), so that a window left at its least size opens
  // at it again.
  setMinimumSize(twips(kMinOuterWidth), twips(kMinOuterHeight));
  // The window is created hidden at its smallest size, with its client area laid out, so
  // that the first layout (before the stored placement is applied) sees real room and does
  // not cut the stored pane sizes to their lower limits.
  resize(minimumSize());
  if (layout()) layout()->activate();
}

void frmMain::SetPreviewWidgets(QWidget* heading, QWidget* browser, QWidget* files) {
  for (QWidget** slot : {&fmePreview_, &webBrowser_, &lstFiles_}) {
    QWidget* next = slot == &fmePreview_ ? heading : slot == &webBrowser_ ? browser : files;
    if (!next || next == *slot) continue;
    if (*slot) (*slot)->deleteLater();
    next->setParent(client_);
    *slot = next;
  }
  DoResize();
}

namespace {
void Place(QWidget* w, const TwipRect& r) {
  if (!w) return;
  w->setGeometry(twips(r.left), twips(r.top), std::max(0, twips(r.width)), std::max(0, twips(r.height)));
}
void Visible(QWidget* w, bool on) {
  if (w && w->isHidden() == on) w->setVisible(on);
}
}  // namespace

void frmMain::DoResize() {
  if (isMinimized() || laying_ || !client_) return;
  // A client area that has not been given its size yet holds no layout (the pane sizes
  // would be cut to fit nothing).
  if (client_->height() < twips(kMinOuterHeight) / 2) return;
  laying_ = true;
  LayoutInput in;
  in.ScaleWidth = pixelsToTwips(client_->width());
  in.ScaleHeight = pixelsToTwips(client_->height());
  in.gBorders = gBorders > 0 ? gBorders : 100;
  in.statusHeight = 330;
  in.buttonHeight = 375;
  in.showPreviewHeading = mnuToolsLabelsChecked;
  in.showFind = mnuEditFind_ && mnuEditFind_->isChecked();
  in.showNotebook = mnuViewNotebookChecked;
  in.filesVisible = lstFiles_ && !lstFiles_->isHidden();
  in.splitterDrag = mSplitterDrag;
  auto panel = [this](const char* key, int32_t fallback) {
    const int32_t width = statusLine.Width(key);
    return width > 0 ? width : fallback;
  };
  in.panelProgress = panel("progress", 1500);
  in.panelItems = panel("items", 1500);
  in.panelSecurity = panel("security", 1500);
  in.panelStatus = panel("status", 1500);
  in.searchButtonWidth = 1200;
  PaneSizes sizes{SizeLeft, SizeRight, SizeFavorites, SizePreview, SizeFiles};
  layout_ = ComputeLayout(in, sizes);
  SizeLeft = sizes.SizeLeft;
  SizeRight = sizes.SizeRight;
  SizeFavorites = sizes.SizeFavorites;
  SizePreview = sizes.SizePreview;
  SizeFiles = sizes.SizeFiles;
  mPreviewTop = layout_.mPreviewTop;
  const LayoutResult& o = layout_;
  const int32_t g = in.gBorders;

  ToolbarLayout(in.ScaleWidth, g, o.buttonsTop, o.lowerButtonsTop, o.layoutButtonWidths);
  Place(lblMain_, o.lblMain);
  Visible(lblMain_, true);
  // The heading bar shows the date at its right end.
  PlaceHeadingDate();
  Place(folders_->caption(), o.fmeFolders);
  Place(folders_->tree(), o.tvFolders);
  Place(fmeFavorites_, o.fmeFavorites);
  Place(lstFavoritesView_, o.lstFavorites);
  Place(fmeContacts_, o.fmeContacts);
  Place(lstContactsView_, o.lstContacts);
  Place(fmePreview_, o.fmePreview);
  Place(webBrowser_, o.WebBrowser1);
  if (in.filesVisible) Place(lstFiles_, o.lstFiles);
  Visible(shpFind_, o.shpFind.visible);
  if (o.shpFind.visible) {
    Place(shpFind_, o.shpFind);
    Place(jbSearch_, {o.jbSearchLeft, 135, in.searchButtonWidth, 375, true});
    Place(txtFind_, {kTxtFindLeft, 165, o.txtFindWidth, 315, true});
    // The text box starts after the label where the label is wider than the design
    // leaves room for in this font, so it never covers it; the label stands level with it.
    const QSize label = lblFind_->sizeHint();
    lblFind_->setGeometry(twips(120), txtFind_->y() + (txtFind_->height() - label.height()) / 2, label.width(),
                          label.height());
    const int textLeft = std::max(txtFind_->x(), lblFind_->x() + label.width() + twips(60));
    txtFind_->setGeometry(textLeft, txtFind_->y(), std::max(0, txtFind_->x() + txtFind_->width() - textLeft),
                          txtFind_->height());
  }
  Place(inbox_->caption(), o.fmeInbox);
  Place(inbox_->list(), o.lstInbox);
  if (o.sizeContactColumns) {
    for (auto* view : {lstContactsView_, lstFavoritesView_}) {
      auto& h = view->list()->ColumnHeaders;
      if (h.size() < 2) h.resize(2);
      h[0].Text = "Name";
      h[1].Text = "Sort";
      h[1].Width = 0;
      h[0].Width = std::max<int32_t>(0, o.lstContacts.width - 400);
      view->listModel()->SyncColumns();
      view->SyncColumns();
    }
  }
  Place(statusBar_, {0, in.ScaleHeight - in.statusHeight, in.ScaleWidth, in.statusHeight, true});
  {
    // The check box keeps its right end; it grows to its caption where its given width is
    // too narrow for this font, and stands in the middle of the status bar.
    const QSize hint = cbStatus_->sizeHint();
    const int right = twips(o.cbStatus.right());
    const int width = std::max(twips(o.cbStatus.width), hint.width());
    const int barTop = twips(in.ScaleHeight - in.statusHeight), barHeight = twips(in.statusHeight);
    cbStatus_->setGeometry(right - width, barTop + (barHeight - hint.height()) / 2, width, hint.height());
    cbStatus_->raise();
  }
  Place(fmeNotebook_, o.fmeNotebook);
  Place(lstNotebookView_, o.lstNotebook);
  Visible(fmeNotebook_, o.fmeNotebook.visible);
  Visible(lstNotebookView_, o.lstNotebook.visible);
  Visible(webBrowser_, o.WebBrowser1.visible);
  Visible(fmePreview_, o.fmePreview.visible);
  laying_ = false;
}

void frmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  DoResize();
}

void frmMain::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // A window brought back from the minimised state is laid out again.
  if (event->type() == QEvent::WindowStateChange && !isMinimized()) DoResize();
}

void frmMain::DoRedraw(const std::function<void()>& serve) {
  widgets::BusyPointer busy;
  InboxFill(serve);
  if (contactsPane_) contactsPane_->Redraw();
  preview.key.clear();
}

void frmMain::RestyleRedraw() {
  widgets::BusyPointer busy;
  InboxRestyle();
  if (contactsPane_) contactsPane_->Redraw();
  preview.key.clear();
}

void frmMain::InboxRedraw() { InboxFill(nullptr); }

void frmMain::InboxFill(const std::function<void()>& serve) {
  if (notebook_) notebook_->ColumnIcons();
  // The view is reset once, at the end.
  inbox_->Batch([&] {
    if (!serve) {
      MainWindow::InboxRedraw();
      return;
    }
    messageList.Refill(serve);
    serve();
    NotebookRedraw();
  });
  inbox_->list()->SyncColumns();
  if (messageList.rows.count() > 0) inbox_->list()->EnsureVisible(1);
}

void frmMain::InboxRestyle() {
  if (notebook_) notebook_->ColumnIcons();
  inbox_->Batch([this] { MainWindow::InboxRestyle(); });
  inbox_->list()->SyncColumns();
  if (messageList.rows.count() > 0) inbox_->list()->EnsureVisible(1);
}

void frmMain::InboxResort() {
  inbox_->Batch([this] { MainWindow::InboxResort(); });
}

namespace {
// The day's date in the long form of the user's regional settings ("Thursday, December 17,
// 2026" under en_US, "Donnerstag, 17. Dezember 2026" under de_DE).
std::string LongDateText(OleDate day) {
  DateParts p;
  if (!DecodeDate(day, p)) return "";
  return QLocale().toString(QDate(p.year, p.month, p.day), QLocale::LongFormat).toStdString();
}
}  // namespace

void frmMain::tmrHeadingsTimer() {
  if (gReady != 1) return;
  QString t = QString::fromStdString(HeadingText(*this));
  inbox_->caption()->SetCaption(t);
  bool changed = false;
  if (lblMain_->text() != " " + t) lblMain_->setText(" " + t), changed = true;
  QString d = QString::fromStdString(DateLabelText(LongDateText(Today())));
  if (lblTime_->text() != d) lblTime_->setText(d), changed = true;
  if (changed) PlaceHeadingDate();
}

void frmMain::PlaceHeadingDate() {
  const QRect bar = lblMain_->geometry();
  const int width = lblTime_->sizeHint().width();
  lblTime_->setGeometry(bar.right() + 1 - width, bar.top(), width, bar.height());
  Visible(lblTime_, !lblMain_->isHidden() && lblMain_->sizeHint().width() + width <= bar.width());
  lblTime_->raise();
}

void frmMain::tmrFoldersTimer() {
  gLocalZone = FindLocalZone();
  if (gReady != 1 || foldersBusy_) return;
  foldersBusy_ = true;
  TrayState state = FolderCountsPass(*this);
  if (tray_) {
    tray_->TrayAlert = state.alert;
    tray_->TrayUnreads = state.unreads;
  }
  foldersBusy_ = false;
}

void frmMain::ViewToggle(QAction* item, bool& mark) {
  mark = item->isChecked();
  InboxRedraw();
  tmrHeadingsTimer();
}

frmMain::~frmMain() {
  SetWindowCountListener(nullptr);
  logicHooks().status = {};
  logicHooks().reorganize = {};
  // Hidden while the panes' models (the MainWindow part, which goes before the widget
  // part) still exist: hiding a shown window makes the views read them once more.
  hide();
}

void frmMain::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  mnuFileExit_ = file->addAction("E&xit");
  connect(mnuFileExit_, &QAction::triggered, this, [this] { Exit(); });
  QMenu* edit = menuBar()->addMenu("&Edit");
  mnuEditFind_ = edit->addAction("Find");
  mnuEditFind_->setObjectName("mnuEditFind");
  mnuEditFind_->setCheckable(true);
  mnuEditFind_->setShortcut(QKeySequence("Ctrl+F"));
  // The action has already inverted its check when it runs.
  connect(mnuEditFind_, &QAction::triggered, this, [this](bool checked) { ApplyFind(checked); });
  QMenu* view = menuBar()->addMenu("&View");
  mnuToolsInbox_ = view->addAction("Show Received Mail");
  mnuToolsSent_ = view->addAction("Show Sent Letters");
  view->addSeparator();
  mnuToolsLabels_ = view->addAction("Show Preview Heading");
  for (QAction* a : {mnuToolsInbox_, mnuToolsSent_, mnuToolsLabels_}) a->setCheckable(true);
  mnuToolsInbox_->setObjectName("mnuToolsInbox");
  mnuToolsSent_->setObjectName("mnuToolsSent");
  mnuToolsLabels_->setObjectName("mnuToolsLabels");
  connect(view, &QMenu::aboutToShow, this, [this] {
    mnuToolsInbox_->setChecked(mnuToolsInboxChecked);
    mnuToolsSent_->setChecked(mnuToolsSentChecked);
    mnuToolsLabels_->setChecked(mnuToolsLabelsChecked);
  });
  connect(mnuToolsInbox_, &QAction::triggered, this, [this] { ViewToggle(mnuToolsInbox_, mnuToolsInboxChecked); });
  connect(mnuToolsSent_, &QAction::triggered, this, [this] { ViewToggle(mnuToolsSent_, mnuToolsSentChecked); });
  connect(mnuToolsLabels_, &QAction::triggered, this, [this] {
    mnuToolsLabelsChecked = mnuToolsLabels_->isChecked();
    DoResize();
  });
  mnuToolsInbox_->setChecked(mnuToolsInboxChecked);
  mnuToolsSent_->setChecked(mnuToolsSentChecked);
  mnuToolsLabels_->setChecked(mnuToolsLabelsChecked);
}

void frmMain::BuildTray() {
  tray_ = new frmTray(this, this);
  tray_->ShowMainWindow = [this] { RestoreMain(); };
  tray_->ColumnsReset = [this] { messageList.ColumnsReset(); };
  tray_->ExitClient = [this] { Exit(); };
}

QMenu* frmMain::trayMenu() const { return tray_ ? tray_->mnuSysTray() : nullptr; }

void frmMain::FormLoad() {
  gNumAlerts = 0;
  gColorNavy = 65536 * 128;
  gColorDarkRed = 156;
  gBorders = 100;
  gLocalZone = FindLocalZone();
  BuildTray();
  AddTrayIcon();
  tmrSave_.start();
  tmrHeadings_.start();
  tmrOutboxDraw_.start();
  tmrFolders_.start();
  tmrStatus_.start();
  mLastDate = Today();
  tmrDate_.start();
}

bool frmMain::AddTrayIcon() { return tray_ && tray_->AddTrayIcon(); }

void frmMain::RestoreWindow() {
  const double dpi = widgets::ScreenDpi(this);
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  WindowPlacement stored{gMainWindowState, gMainWindowLeft, gMainWindowTop, gMainWindowWidth, gMainWindowHeight};
  if (!screen) stored.state = 2;  // nothing to measure against: maximised
  const QRect avail = screen ? screen->availableGeometry() : QRect();
  const QSize inner = client_ ? client_->size() : size();
  WindowPlacement p = CorrectPlacement(stored, PixelsToTwips(avail.width(), dpi), PixelsToTwips(avail.height(), dpi),
                                       PixelsToTwips(inner.width(), dpi), PixelsToTwips(inner.height(), dpi));
  gMainWindowState = p.state;
  if (p.state != 2) {
    gMainWindowLeft = p.left;
    gMainWindowTop = p.top;
    gMainWindowWidth = p.width;
    gMainWindowHeight = p.height;
  }
  // A maximised window is restored by the user to the place that a stored 0 gives (centred,
  // at the least size), not to a size that the next start would correct: what is stored
  // then, the next start applies unchanged.
  WindowPlacement normal = p;
  if (p.state == 2)
    normal = CorrectPlacement({0, 0, 0, 0, 0}, PixelsToTwips(avail.width(), dpi), PixelsToTwips(avail.height(), dpi),
                              PixelsToTwips(inner.width(), dpi), PixelsToTwips(inner.height(), dpi));
  std::optional<QPoint> at;  // none without a screen (the window is maximised then)
  if (screen) at = QPoint(TwipsToPixels(normal.left, dpi), TwipsToPixels(normal.top, dpi));
  widgets::ApplyPlace(*this, p.state, QSize(TwipsToPixels(normal.width, dpi), TwipsToPixels(normal.height, dpi)), at);
}

void frmMain::RememberWindow() {
  const double dpi = widgets::ScreenDpi(this);
  gMainWindowState = widgets::StoredWindowState(*this);
  // The same measures RestoreWindow applies: the frame's corner, reckoned with the margins
  // that placed it, and the inside's size. (The inner corner would put the window lower by
  // its title bar at every start under a window manager, and other margins than those that
  // placed it, further by their difference.)
  const QPoint corner = widgets::FrameCorner(this);
  const QSize inner = size();
  // A stored 0 centres the window at the next start: a frame at the screen's very edge is
  // kept as the least measure that still comes out at that pixel.
  auto edge = [dpi](int pixels) { return pixels == 0 ? 1 : PixelsToTwips(pixels, dpi); };
  gMainWindowLeft = edge(corner.x());
  gMainWindowTop = edge(corner.y());
  gMainWindowWidth = PixelsToTwips(inner.width(), dpi);
  gMainWindowHeight = PixelsToTwips(inner.height(), dpi);
}

void frmMain::RestoreMain() {
  if (exiting_) return;
  if (windowState() & Qt::WindowMaximized)
    showMaximized();
  else
    showNormal();
  raise();
  activateWindow();
  gMainVisible = 1;
}

void frmMain::closeEvent(QCloseEvent* event) {
  if (exiting_) {
    event->accept();
    return;
  }
  // The close box only hides the window to the tray; the client goes on running. Where
  // the desktop has no tray, the window is minimised instead, so it stays reachable.
  event->ignore();
  if (AddTrayIcon()) {
    hide();
  } else {
    showMinimized();
  }
  gMainVisible = 0;
}

void frmMain::OutboxSendReceipt(clsMail& mail, int16_t deleted) { vt::OutboxSendReceipt(mail, deleted); }

void frmMain::tmrSaveTimer() { SaveTimerTick(*this); }

void frmMain::Exit() {
  if (exiting_) return;
  // Asked for during a long command (File > Exit or the tray's Exit from a window it did not
  // hold): the command ends first, as for a signal.
  if (LongWorkRunning()) {
    RequestExit();
    return;
  }
  exiting_ = true;
  gReady = 0;
  tmrSave_.stop();
  RememberWindow();
  if (unloadLetterWindows) unloadLetterWindows();
  Shutdown(*this);
  if (tray_) tray_->Terminate();
  hide();
  QCoreApplication::quit();
}

// ---------------------------------------------------------------- signals

namespace {
int gSignalPipe[2] = {-1, -1};
std::function<void()>& ExitHandler() {
  static std::function<void()> h;
  return h;
}
void OnSignal(int sig) {
  // A read of a trust file under way ends at once: the exit never waits for it.
  modTools::EndProgramReads();
  char c = static_cast<char>(sig);
  if (gSignalPipe[1] >= 0) (void)!::write(gSignalPipe[1], &c, 1);
}
}  // namespace

void TuneHeapForLargeLists() {
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, 16 << 20);
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
}

void SetExitHandler(std::function<void()> handler) { ExitHandler() = std::move(handler); }

namespace {
bool gExitPending = false;
// The exit handler runs: the work it starts itself (the open letters' files, the stores)
// shows the progress window like any other, and that window is left to close when the work
// ends. Closing it would stop the work and lose what it writes.
bool gExitRunning = false;

// Closes the pop-up menu and every modal box and dialog, topmost first; each answers as if
// cancelled and its caller goes on. True when there was one. While the exit handler runs, the
// progress window of its work, and what lies below it, stays.
bool CloseModals() {
  bool any = false;
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    any = true;
  }
  for (int guard = 0; guard < 64; ++guard) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || (gExitRunning && modal->objectName() == "frmProgress")) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    if (modal->isVisible()) modal->hide();
    any = true;
  }
  return any;
}

// Runs the exit handler when it ends. It is ended by a deferred delete posted once no long
// command runs (StopLongWorkForExit); a deferred delete may be delivered by any loop that
// serves events, even inside the handler that posted it, so the handler checks again that no
// long command began meanwhile. Meanwhile any box a caller opens after its first one closed is
// closed as well.
class ExitWhenUnwound : public QObject {
 public:
  ExitWhenUnwound() : QObject(QCoreApplication::instance()) {
    auto* closer = new QTimer(this);
    closer->setInterval(20);
    QObject::connect(closer, &QTimer::timeout, this, [] { CloseModals(); });
    closer->start();
    // A long command that runs stops at its next slice (or ends, when its work has committed)
    // and returns first; the exit runs after it, never in its middle. Boxes it opens
    // meanwhile are closed all the same.
    StopLongWorkForExit([this] { deleteLater(); });
  }
  ~ExitWhenUnwound() override {
    // A long command began before the exit came round (it stops at once): the exit follows
    // its end, not its middle.
    if (LongWorkRunning()) {
      new ExitWhenUnwound();
      return;
    }
    gExitPending = false;
    CloseModals();
    LongWorkMayRun();  // the exit's own work (the save) runs to its end
    // A second request while the handler runs (inside its work's window) changes nothing.
    const bool outer = gExitRunning;
    gExitRunning = true;
    if (ExitHandler())
      ExitHandler()();
    else
      QCoreApplication::quit();
    gExitRunning = outer;
  }
};
}  // namespace

void RequestExit() {
  // Before the stores are read there is nothing to save: end now, writing nothing (the
  // folder lock goes with the process).
  if (!ExitHandler()) ::_exit(0);
  if (gExitPending || gExitRunning) return;
  gExitPending = true;
  CloseModals();
  new ExitWhenUnwound();
}

void InstallExitSignals() {
  if (gSignalPipe[0] >= 0) return;
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
    char buf[16];
    while (::read(gSignalPipe[0], buf, sizeof buf) > 0) {
    }
    RequestExit();
  });
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &sa, nullptr);
}

}  // namespace vt::ui
