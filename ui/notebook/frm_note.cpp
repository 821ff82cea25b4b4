/*
 * Edits one note in a window: Init loads the note that NoteItem holds, and Unload writes it back
 * when the window closes or is destroyed. The check marks of the View menu are the state of the
 * view: ChooseView sets them, CheckedView reads them, and ShowView shows the matching controls and
 * has LayoutNote place them. The browser view loads no web pages; Navigate and the Back and
 * Forward buttons move through a list of addresses, and ShowPage builds a small local page for the
 * current one. A separate sticky window just keeps its text box at a least size.
 */
#include "ui/notebook/frm_note.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QStatusBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimeEdit>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>

#include "base/globals.h"
#include "base/oledate.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/long_lines.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "platform/widgets/window_place.h"
#include "records/globals.h"
#include "records/note.h"
#include "ui/hooks/window_hooks.h"
#include "ui/notebook/rich_body.h"

namespace vt::ui {

namespace {

constexpr int32_t kMargin = 75;
// In twips, like the numbers passed to Place.
constexpr int32_t kMinWidth = 10500, kMinHeight = 6000;

// Holds the open note windows without owning them: the constructor adds a window and Unload takes
// it out.
std::vector<frmNote*>& OpenList() {
  static std::vector<frmNote*> list;
  return list;
}

// Day 0 of an OleDate.
const QDate kBaseDate(1899, 12, 30);

// The floor drops the time of day: 2.75 becomes day 2, which is 1 January 1900.
QDate ToQDate(OleDate d) { return kBaseDate.addDays(static_cast<qint64>(std::floor(d))); }
OleDate FromQDate(const QDate& q) { return static_cast<OleDate>(kBaseDate.daysTo(q)); }

// Red sits in the low byte, then green, then blue: 255 is pure red, and FromColor turns that back
// into 255.
QColor ToColor(int32_t rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }
int32_t FromColor(const QColor& c) { return c.red() + 256 * c.green() + 65536 * c.blue(); }

// Names and addresses are free text that ShowPage puts into HTML, inside quoted attributes too.
// Escaping keeps a "<" or a quote in them from being read as markup.
QString Escape(const std::string& s) { return QString::fromStdString(s).toHtmlEscaped(); }

bool OpenableAddress(const std::string& url) {
  QString u = QString::fromStdString(url).trimmed().toLower();
  return u.startsWith("http://") || u.startsWith("https://") || u.startsWith("mailto:");
}

// Takes twips and sets pixels. A width or height that comes out negative in a small window becomes
// 0.
void Place(QWidget* w, int32_t left, int32_t top, int32_t width, int32_t height) {
  w->setGeometry(twips(left), twips(top), std::max(0, twips(width)), std::max(0, twips(height)));
}

}  // namespace

std::vector<frmNote*> frmNote::OpenWindows() { return OpenList(); }

void frmNote::CloseAll() {
  // Loops over the copy that OpenWindows returns, because each close() makes a window remove
  // itself from the shared list and would invalidate iterators into it.
  for (frmNote* w : OpenWindows()) w->close();
}

frmNote::frmNote(QWidget* owner) : QMainWindow(owner, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("frmNote");
  setWindowTitle("Note");
  // Both builders must run before ShowView below, which reads the menu's check marks and places
  // the controls.
  BuildControls();
  BuildMenus();
  resize(twips(8730), twips(6435));
  tmrUpdate_.setInterval(500);
  connect(&tmrUpdate_, &QTimer::timeout, this, [this] { tmrUpdate_Timer(); });
  tmrUpdate_.start();
  // This entry, WindowOpened and the menu update are matched one for one in Unload; a step added
  // here needs its counterpart there.
  OpenList().push_back(this);
  // The load step.
  vt::WindowOpened();
  if (windowHooks().note.UpdateMenus) windowHooks().note.UpdateMenus();
  ShowView();
}

frmNote::~frmNote() {
  // A window destroyed without being closed still gives its note back.
  if (!unloaded_) Unload();
}

void frmNote::BuildControls() {
  auto* client = new QWidget(this);
  client->setObjectName("client");
  setCentralWidget(client);
  txtName_ = new QLineEdit(client);
  txtName_->setObjectName("txtName");
  // Enter in the name field closes the window, and closing saves the note.
  connect(txtName_, &QLineEdit::returnPressed, this, [this] { close(); });
  txtBody_ = new widgets::ShownTextBox(client);  // copied and dragged as written
  txtBody_->setObjectName("txtBody");
  txtBody_->setAcceptRichText(false);  // pasted text comes in plain

  fmeViews_ = new QFrame(client);
  fmeViews_->setObjectName("fmeViews");
  fmeViews_->setFrameShape(QFrame::StyledPanel);
  // The order matters: a button's position here equals its View value, which ChooseView uses as an
  // index.
  const char* views[][2] = {{"cmdViewNotes", "Notes"},
                            {"cmdViewBrowser", "Browser"},
                            {"cmdViewWebs", "Webs"},
                            {"cmdViewOptions", "Options"}};
  for (int i = 0; i < 4; ++i) {
    auto* b = new widgets::PictureButton(views[i][1], fmeViews_);
    b->setObjectName(views[i][0]);
    // Buttons are 1095 wide with gaps of 60, so the second starts at 60 + 1155 = 1215. The top of
    // 135 centres them in the bar, whose height of 585 LayoutNote sets.
    Place(b, 60 + i * (1095 + 60), (585 - 315) / 2, 1095, 315);
    viewButtons_.push_back(b);
  }
  connect(viewButtons_[0], &QPushButton::clicked, this, [this] { ChooseView(View::Notes); });
  connect(viewButtons_[1], &QPushButton::clicked, this, [this] { ChooseView(View::Browser); });
  connect(viewButtons_[2], &QPushButton::clicked, this, [this] { ChooseView(View::Webs); });
  // The Options button chooses its view as the View item does.
  connect(viewButtons_[3], &QPushButton::clicked, this, [this] { ChooseView(View::Options); });

  // Code elsewhere goes by position: LayoutNote puts the first four on the left and entry 4, Play,
  // at the right edge, and ClearViews reads Play's face colour.
  const char* web[][3] = {{"cmdWebBack", "Back", "back"},
                          {"cmdWebForward", "Forward", "forward"},
                          {"cmdWebStop", "Stop", "stop"},
                          {"cmdWebHome", "Home", "home"},
                          {"cmdWebPlay", "Play", "play"}};
  for (const auto& w : web) {
    auto* b = new widgets::PictureButton(w[1], client);
    b->setObjectName(w[0]);
    // Stays hidden until ShowWebButtons; LayoutNote gives the position.
    b->hide();
    webButtons_.push_back(b);
  }
  connect(webButtons_[0], &QPushButton::clicked, this, [this] { cmdWebBack_Click(); });
  connect(webButtons_[1], &QPushButton::clicked, this, [this] { cmdWebForward_Click(); });
  connect(webButtons_[2], &QPushButton::clicked, this, [this] { cmdWebStop_Click(); });
  connect(webButtons_[3], &QPushButton::clicked, this, [this] { cmdWebHome_Click(); });
  connect(webButtons_[4], &QPushButton::clicked, this, [this] { cmdWebPlay_Click(); });
  txtURL_ = new QLineEdit(client);
  txtURL_->setObjectName("txtURL");
  txtURL_->hide();
  connect(txtURL_, &QLineEdit::returnPressed, this, [this] { cmdWebPlay_Click(); });
  browser_ = new widgets::HtmlView(client);
  browser_->setObjectName("WebBrowser1");
  browser_->onLink = [this](const std::string& url) { LinkFollowed(url); };
  browser_->hide();
  lstWebs_ = new QTreeWidget(client);
  lstWebs_->setObjectName("lstWebs");
  lstWebs_->setHeaderLabels({"Name", "URL"});
  lstWebs_->setRootIsDecorated(false);
  lstWebs_->hide();
  connect(lstWebs_, &QTreeWidget::itemDoubleClicked, this, [this] { lstWebs_DblClick(); });

  QFont bold = font();
  bold.setBold(true);
  QFont plain = font();
  plain.setBold(false);
  frmDate_ = new QGroupBox("    Date", client);
  frmDate_->setObjectName("frmDate");
  frmDate_->setFont(bold);
  cbDate_ = new QCheckBox(frmDate_);
  cbDate_->setObjectName("cbDate");
  dtDate1_ = new QDateEdit(frmDate_);
  dtDate1_->setObjectName("dtDate1");
  dtDate2_ = new QDateEdit(frmDate_);
  dtDate2_->setObjectName("dtDate2");
  for (QDateEdit* d : {dtDate1_, dtDate2_}) {
    d->setCalendarPopup(true);
    d->setFont(plain);
  }
  // Works one way: a new first date is copied to the second, while a change of the second leaves
  // the first alone. The two time fields are linked likewise.
  connect(dtDate1_, &QDateEdit::dateChanged, this, [this](const QDate& d) { dtDate2_->setDate(d); });
  frmTime_ = new QGroupBox("    Time", client);
  frmTime_->setObjectName("frmTime");
  frmTime_->setFont(bold);
  cbTime_ = new QCheckBox(frmTime_);
  cbTime_->setObjectName("cbTime");
  dtTime1_ = new QTimeEdit(frmTime_);
  dtTime1_->setObjectName("dtTime1");
  dtTime2_ = new QTimeEdit(frmTime_);
  dtTime2_->setObjectName("dtTime2");
  for (QTimeEdit* t : {dtTime1_, dtTime2_}) t->setFont(plain);
  connect(dtTime1_, &QTimeEdit::timeChanged, this, [this](const QTime& t) { dtTime2_->setTime(t); });
  frmPriority_ = new QGroupBox("Priority", client);
  frmPriority_->setObjectName("frmPriority");
  frmPriority_->setFont(bold);
  // From highest to lowest, so that index i stands for priority 4 - i: Critical is 4, Low is 1 and
  // None is 0. Init and SaveToNote both rely on this order.
  const char* prios[] = {"Critical", "High", "Medium", "Low", "None"};
  for (int i = 0; i < 5; ++i) {
    auto* o = new QRadioButton(prios[i], frmPriority_);
    o->setObjectName(QString("Option%1").arg(i + 1));
    o->setFont(plain);
    Place(o, 150, 300 + i * 300, 1500, 285);
    options_.push_back(o);
  }
  options_[4]->setChecked(true);
  // The check boxes sit in the leading blanks of the frames' captions.
  for (QCheckBox* c : {cbDate_, cbTime_}) Place(c, 15, 0, 240, 240);
  // Positions are relative to the frames, so these are set once and move along when LayoutNote
  // places the frames.
  Place(dtDate1_, 150, 330, 1700, 315);
  Place(dtDate2_, 150, 780, 1700, 315);
  Place(dtTime1_, 150, 330, 1700, 315);
  Place(dtTime2_, 150, 780, 1700, 315);
  for (QWidget* w :
       {static_cast<QWidget*>(frmDate_), static_cast<QWidget*>(frmTime_), static_cast<QWidget*>(frmPriority_)})
    w->hide();

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName("StatusBar1");
  setStatusBar(statusBar_);
  // Shows the address of the link under the pointer. Qt sends an empty URL when the pointer leaves
  // it, which clears the message.
  connect(browser_, &QTextBrowser::highlighted, this,
          [this](const QUrl& url) { statusBar_->showMessage(url.toString()); });
}

void frmNote::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  QAction* setup = file->addAction("Page Setup...");
  connect(setup, &QAction::triggered, this, [this] { mnuFilePageSetup_Click(); });
  QAction* print = file->addAction("Print...");
  print->setShortcut(QKeySequence("Ctrl+P"));
  connect(print, &QAction::triggered, this, [this] { mnuFilePrint_Click(); });
  menuBar()->addMenu("&Edit");
  QMenu* view = menuBar()->addMenu("&View");
  // Same order as the view buttons, since the loop below turns the position into the View value.
  const char* items[][2] = {{"mnuViewNotes", "Notes"},
                            {"mnuViewBrowser", "Browser"},
                            {"mnuViewsWebs", "Webs"},
                            {"mnuViewOptions", "Options"}};
  for (int i = 0; i < 4; ++i) {
    QAction* a = view->addAction(items[i][1]);
    a->setObjectName(items[i][0]);
    // Qt flips a checkable item before it emits triggered. ChooseView then clears all four and
    // checks the chosen one, so picking the current view again leaves it checked.
    a->setCheckable(true);
    const View v = static_cast<View>(i);
    connect(a, &QAction::triggered, this, [this, v] { ChooseView(v); });
    viewItems_.push_back(a);
  }
  viewItems_[0]->setChecked(true);
  QMenu* format = menuBar()->addMenu("F&ormat");
  const char* fmt[][2] = {{"Bold", "Ctrl+B"}, {"Italic", "Ctrl+I"}, {"Underline", "Ctrl+U"}};
  // The index tells FormatToggle what to switch: 0 bold, 1 italic, 2 underline.
  for (int i = 0; i < 3; ++i) {
    QAction* a = format->addAction(fmt[i][0]);
    a->setShortcut(QKeySequence(fmt[i][1]));
    a->setCheckable(true);
    connect(a, &QAction::triggered, this, [this, i] { FormatToggle(i); });
    formatItems_.push_back(a);
  }
  // Refreshes the marks just before the menu opens, as the cursor may have moved since the last
  // time.
  connect(format, &QMenu::aboutToShow, this, [this] { mnuFormat_Click(); });
}

widgets::PictureButton* frmNote::WebButton(const std::string& name) const {
  for (auto* b : webButtons_)
    if (b->objectName().toStdString() == name) return b;
  return nullptr;
}

// ---------------------------------------------------------------- fill and save

void frmNote::Init() {
  // NoteItem has to be set before this call; without it nothing is filled and the window is not
  // shown from here.
  if (!NoteItem) return;
  const clsNote& n = *NoteItem;
  txtName_->setText(QString::fromStdString(n.NoteSubject));
  SetRichText(txtBody_, n.NoteText);
  QPalette p = txtBody_->palette();
  p.setColor(QPalette::Base, ToColor(n.NoteBackColor));
  txtBody_->setPalette(p);
  cbDate_->setChecked(n.NoteHasDate == 1);
  // An undated note offers today.
  dtDate1_->setDate(n.NoteHasDate == 1 ? ToQDate(n.NoteDate) : QDate::currentDate());
  // None is the starting point, and a priority from 1 to 4 then picks its button: 3 gives
  // options_[1], High. Other values stay at None.
  options_[4]->setChecked(true);
  if (n.NotePriority >= 1 && n.NotePriority <= 4)
    options_[static_cast<std::size_t>(4 - n.NotePriority)]->setChecked(true);
  txtURL_->setText(QString::fromStdString(n.NoteURL));
  // With sorting off the rows go in as they come and are sorted by name once, after the loop.
  lstWebs_->setSortingEnabled(false);
  lstWebs_->clear();
  for (const auto& s : n.NoteSites.All())
    new QTreeWidgetItem(lstWebs_, {QString::fromStdString(s->SiteName), QString::fromStdString(s->SiteAddress)});
  lstWebs_->sortItems(0, Qt::AscendingOrder);
  if (n.NoteState == 2) {
    setWindowState(Qt::WindowMaximized);
  } else {
    setWindowState(Qt::WindowNoState);
    // The stored size can only enlarge the window: a stored width of 0 or one below the present
    // width keeps the present one.
    const int w = std::max(width(), twips(n.NoteWidth)), h = std::max(height(), twips(n.NoteHeight));
    if (w != width() || h != height()) resize(w, h);
  }
  // A note with an address opens in the browser view, with that address added to the history.
  if (!n.NoteURL.empty()) {
    ClearViews();
    viewItems_[static_cast<std::size_t>(View::Browser)]->setChecked(true);
    Navigate(n.NoteURL);
    ShowView();
  }
  show();
}

void frmNote::SaveToNote() {
  if (!NoteItem) return;
  // With name and text both empty the record stays untouched and is not added to gNotes, even if a
  // date or priority was set.
  if (txtName_->text().isEmpty() && txtBody_->toPlainText().trimmed().isEmpty()) return;  // dropped
  clsNote& n = *NoteItem;
  n.NoteSubject = txtName_->text().toStdString();
  // A text not edited stays byte for byte as it was stored.
  if (txtBody_->document()->isModified()) n.NoteText = GetRichText(txtBody_);
  n.NoteBackColor = FromColor(txtBody_->palette().color(QPalette::Base));
  n.NoteHasDate = cbDate_->isChecked() ? 1 : 0;
  // The picker holds the day; a note's time of day stays as it was.
  const double fraction = n.NoteDate - std::floor(n.NoteDate);
  // With a stored 45000.25 and the next day picked, this gives 45001 + 0.25 = 45001.25.
  n.NoteDate = FromQDate(dtDate1_->date()) + fraction;
  // The loop covers just the four real priorities, so None leaves this 0. High, at index 1, gives
  // 3, the reverse of Init's mapping.
  n.NotePriority = 0;
  for (int i = 0; i < 4; ++i)
    if (options_[static_cast<std::size_t>(i)]->isChecked()) n.NotePriority = static_cast<int16_t>(4 - i);
  // State, height and width are the values that Init reads to restore the window.
  const widgets::StoredPlace place = widgets::PlaceOf(*this, size());
  n.NoteState = place.state;
  n.NoteHeight = place.height;
  n.NoteWidth = place.width;
  // Adding comes before SelectLine, so the note has been handed to the list when its row is asked
  // for.
  gNotes.Add(NoteItem);
  if (windowHooks().note.SelectLine) windowHooks().note.SelectLine(n.NoteKey);
}

void frmNote::Unload() {
  // Tells closeEvent and the destructor that the work is done. A closed window is deleted
  // afterwards, and without the flag its destructor would save and count it down a second time.
  unloaded_ = true;
  tmrUpdate_.stop();
  auto& list = OpenList();
  // Done before the save and the hooks, so that OpenWindows no longer lists this window when they
  // run.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  SaveToNote();
  vt::WindowClosed();
  if (windowHooks().note.UpdateMenus) windowHooks().note.UpdateMenus();
}

void frmNote::closeEvent(QCloseEvent* e) {
  // Closing is never refused.
  if (!unloaded_) Unload();
  e->accept();
}

// ---------------------------------------------------------------- views and layout

void frmNote::ClearViews() {
  for (QAction* a : viewItems_) a->setChecked(false);
  // Play's face serves as the colour of an unselected button; ChooseView then marks the chosen one
  // with kFaceOn.
  for (auto* b : viewButtons_) b->SetFaceColor(webButtons_[4]->FaceColor());
}

// Takes the first checked item in menu order, and Notes when none is checked.
frmNote::View frmNote::CheckedView() const {
  for (int i = 0; i < 4; ++i)
    if (viewItems_[static_cast<std::size_t>(i)]->isChecked()) return static_cast<View>(i);
  return View::Notes;
}

void frmNote::ChooseView(View v) {
  // Clearing has to come first: going from Notes to Webs with Notes still checked, CheckedView
  // would find Notes and the view would not change.
  ClearViews();
  viewItems_[static_cast<std::size_t>(v)]->setChecked(true);
  viewButtons_[static_cast<std::size_t>(v)]->SetFaceColor(widgets::PictureButton::kFaceOn);
  ShowView();
}

void frmNote::ShowWebButtons() {
  for (auto* b : webButtons_) b->show();
  txtURL_->show();
}

void frmNote::HideWebButtons() {
  for (auto* b : webButtons_) b->hide();
  txtURL_->hide();
}

void frmNote::ShowView() {
  const View v = CheckedView();
  // The name field and the web button row share the strip at the top of the window, so a view
  // shows one or the other.
  txtName_->setVisible(v == View::Notes || v == View::Options);
  txtBody_->setVisible(v == View::Notes);
  browser_->setVisible(v == View::Browser);
  lstWebs_->setVisible(v == View::Webs);
  if (v == View::Browser || v == View::Webs)
    ShowWebButtons();
  else
    HideWebButtons();
  for (QGroupBox* g : {frmDate_, frmTime_, frmPriority_}) g->setVisible(v == View::Options);
  // Placing follows showing, and covers the hidden controls too, so they are in position when
  // their view is chosen.
  LayoutNote();
}

void frmNote::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  LayoutNote();
}

void frmNote::LayoutNote() {
  // A minimised window has no useful size to lay out, and without a central widget there is
  // nothing to measure.
  if (isMinimized() || !centralWidget()) return;
  // Raises each side to its minimum separately: the constructor's 8730 x 6435 becomes 10500 x
  // 6435. A maximised window keeps the size the screen gives it.
  if (!isMaximized() && (width() < twips(kMinWidth) || height() < twips(kMinHeight))) {
    resize(std::max(width(), twips(kMinWidth)), std::max(height(), twips(kMinHeight)));
    return;  // the resize lays the window out again
  }
  const int32_t M = kMargin;
  // From here on everything is in twips of the client area; Place converts to pixels.
  const int32_t W = pixelsToTwips(centralWidget()->width());
  const int32_t H = pixelsToTwips(centralWidget()->height());
  const int32_t barHeight = 585;
  // The view bar hangs from the bottom edge: a height of 6000 gives 6000 - 75 - 585 = 5340. The
  // body, list and browser end there.
  const int32_t barTop = H - M - barHeight;
  Place(fmeViews_, M, barTop, W - 2 * M, barHeight);
  Place(txtName_, M, M, W - 2 * M, 285);
  const int32_t bw = 1065, bh = 315;
  int32_t x = M;
  // The four buttons start at 75, 1215, 2355 and 3495, which leaves x at 4635 for the address
  // field.
  for (int i = 0; i < 4; ++i) {
    Place(webButtons_[static_cast<std::size_t>(i)], x, M, bw, bh);
    x += bw + M;
  }
  Place(webButtons_[4], W - M - bw, M, bw, bh);
  // Fills the space up to one margin before Play: with W = 10500 it runs from 4635 to 9285, and
  // Play starts at 9360.
  Place(txtURL_, x, M, (W - M - bw - M) - x, bh);
  const int32_t below = M + 285;
  const int32_t prioWidth = 1800, prioHeight = 1950;
  const int32_t prioLeft = W - M - prioWidth;
  Place(frmPriority_, prioLeft, below + 50, prioWidth, prioHeight);
  // Splits the space left of the priority frame in two; the 37.5 is half of the margin between
  // them. With W = 10500, prioLeft is 8625 and each frame is 4200 wide: date 75 to 4275, time 4350
  // to 8550, then another 75 to the priority frame.
  const auto dateWidth = static_cast<int32_t>(std::lround((prioLeft - 2.0 * M) / 2 - 37.5));
  Place(frmDate_, M, below + 50, dateWidth, prioHeight);
  Place(frmTime_, M + dateWidth + M, below + 50, dateWidth, prioHeight);
  // The body and the list of links take the same area, as ShowView never shows both.
  Place(txtBody_, M, below + M, W - 2 * M, barTop - (below + M));
  Place(lstWebs_, M, below + M, W - 2 * M, barTop - (below + M));
  // Two equal columns that leave 400 twips of the list free: with W = 10500 each gets (10350 -
  // 400) / 2 = 4975.
  const int colWidth = std::max(0, twips((W - 2 * M - 400) / 2));
  lstWebs_->setColumnWidth(0, colWidth);
  lstWebs_->setColumnWidth(1, colWidth);
  // Starts one margin below the web button row, at 75 + 315 + 75 = 465.
  Place(browser_, M, M + bh + M, W - 2 * M, barTop - (M + bh + M));
}

// ---------------------------------------------------------------- timer, format, print

void frmNote::tmrUpdate_Timer() {
  // Every half second the title follows the name being typed; the comparison avoids setting the
  // same title again.
  if (windowTitle() != txtName_->text()) setWindowTitle(txtName_->text());
  // The date fields follow their check box through this timer too, so they change up to half a
  // second after the click.
  dtDate1_->setEnabled(cbDate_->isChecked());
  dtDate2_->setEnabled(cbDate_->isChecked());
}

void frmNote::mnuFormat_Click() {
  // Heavier weights count as bold too, by the same test that FormatToggle makes.
  formatItems_[0]->setChecked(txtBody_->currentCharFormat().fontWeight() >= QFont::Bold);
  formatItems_[1]->setChecked(false);
  formatItems_[2]->setChecked(false);
}

void frmNote::FormatToggle(int which) {
  // A mixed selection takes the opposite of the format at its end.
  const QTextCharFormat now = txtBody_->currentCharFormat();
  // Carries just the one property that changes, so the merge below leaves the font, size and other
  // styles of the text as they are.
  QTextCharFormat f;
  if (which == 0) f.setFontWeight(now.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
  if (which == 1) f.setFontItalic(!now.fontItalic());
  if (which == 2) f.setFontUnderline(!now.fontUnderline());
  // Applies to the selection, or without one to the text typed next.
  txtBody_->mergeCurrentCharFormat(f);
}

void frmNote::mnuFilePageSetup_Click() {
  // Created at the first use and kept by the window, so that the page settings chosen here hold
  // for a later print.
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPageSetupDialog dlg(printer_.get(), this);
  dlg.exec();  // whatever it answers, nothing else happens
}

void frmNote::mnuFilePrint_Click() {
  if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  QPrinter& printer = *printer_;
  bool chosen;
  // A hook takes the place of the dialog altogether, and its false counts as a cancel.
  if (windowHooks().note.ChoosePrinter) {
    chosen = windowHooks().note.ChoosePrinter(printer);
  } else {
    QPrintDialog dlg(&printer, this);
    dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
    dlg.setOption(QAbstractPrintDialog::PrintToFile, false);
    chosen = dlg.exec() == QDialog::Accepted;
  }
  if (!chosen) return;  // cancel is quiet
  // The note's own text, copied as it is formatted (no markup is read back).
  QTextDocument doc;
  const QTextCursor c = txtBody_->textCursor();
  // Prints the selection if there is one, otherwise the whole note.
  QTextCursor(&doc).insertFragment(c.hasSelection() ? c.selection() : QTextDocumentFragment(txtBody_->document()));
  // Tested after the choice, since the dialog or the hook may have changed the printer.
  if (!printer.isValid()) {
    dialogs().MsgBox("Error (482) Printer error", MsgButtons::OK, MsgIcon::Critical, "Printing error");
    return;
  }
  doc.print(&printer);
}

// ---------------------------------------------------------------- browser

void frmNote::Navigate(const std::string& url) {
  // Going to a new address drops the entries ahead of the current one: with A, B, C and B showing,
  // opening D leaves A, B, D.
  if (historyAt_ + 1 < static_cast<int32_t>(history_.size())) history_.resize(static_cast<std::size_t>(historyAt_ + 1));
  history_.push_back(url);
  historyAt_ = static_cast<int32_t>(history_.size()) - 1;
  ShowPage();
}

void frmNote::ShowPage() {
  // An index below 0 means nothing has been opened yet, and the page is then built as for Home.
  const std::string url = historyAt_ >= 0 ? history_[static_cast<std::size_t>(historyAt_)] : "";
  QString html = "<html><body>";
  // An empty address, as Home uses, gets no heading, so the page shows just the note's web links.
  if (!url.empty()) {
    html += "<h3>" + Escape(url) + "</h3>";
    if (OpenableAddress(url))
      html += "<p><a href=\"" + Escape(url) + "\">Open this page in the web browser</a></p>";
    else
      html += "<p>This address cannot be opened.</p>";
  }
  if (NoteItem && NoteItem->NoteSites.count() > 0) {
    html += "<h4>Web links</h4><ul>";
    for (const auto& s : NoteItem->NoteSites.All()) {
      html += "<li>";
      // An address that cannot be opened is still listed, but as plain text without a link. A link
      // without a name shows its address instead.
      if (OpenableAddress(s->SiteAddress))
        html += "<a href=\"" + Escape(s->SiteAddress) + "\">" +
                Escape(s->SiteName.empty() ? s->SiteAddress : s->SiteName) + "</a>";
      else
        html += Escape(s->SiteName);
      html += " &ndash; " + Escape(s->SiteAddress) + "</li>";
    }
    html += "</ul>";
  }
  html += "</body></html>";
  browser_->SetHtml(html.toStdString());
  // The status bar names the address shown, or "Done" for the home page.
  statusBar_->showMessage(url.empty() ? QString("Done") : QString::fromStdString(url));
}

void frmNote::LinkFollowed(const std::string& url) {
  // Links leave the window only through the shell service, and only web and mail addresses.
  if (!OpenableAddress(url)) return;
  (void)shell().OpenUrl(url);
}

// Also runs on Enter in the address field.
void frmNote::cmdWebPlay_Click() { Navigate(txtURL_->text().toStdString()); }

void frmNote::cmdWebBack_Click() {
  // Covers both the first entry and an empty history.
  if (historyAt_ <= 0) return;
  --historyAt_;
  ShowPage();
}

void frmNote::cmdWebForward_Click() {
  // Stops at the newest entry; the sum also holds for an empty history.
  if (historyAt_ + 1 >= static_cast<int32_t>(history_.size())) return;
  ++historyAt_;
  ShowPage();
}

// Home is a history entry like any other, so Back returns from it to the page before.
void frmNote::cmdWebHome_Click() { Navigate(""); }

void frmNote::cmdWebStop_Click() {
  // Nothing is ever loading.
}

void frmNote::lstWebs_DblClick() {
  QTreeWidgetItem* row = lstWebs_->currentItem();
  // A row can be current without being selected, so both are checked.
  if (!row || !row->isSelected()) return;
  // Column 1 holds the address. The page is built before ChooseView brings the browser to the
  // front.
  txtURL_->setText(row->text(1));
  Navigate(row->text(1).toStdString());
  ChooseView(View::Browser);
}

// ---------------------------------------------------------------- sticky note

frmSticky::frmSticky(QWidget* owner) : QMainWindow(owner, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("frmSticky");
  setWindowTitle("Sticky Note");
  box_ = new QTextEdit(this);
  box_->setObjectName("RichTextBox1");
  setCentralWidget(box_);
  // Slightly below the least size in LayoutSticky, which raises both sides to 2650.
  resize(twips(2640), twips(1980));
}

void frmSticky::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  LayoutSticky();
}

void frmSticky::LayoutSticky() {
  if (isMinimized() || isMaximized()) return;
  const int least = twips(2650);
  // This resize calls resizeEvent again, but by then both sides meet the minimum and the second
  // pass changes nothing.
  if (width() < least || height() < least) resize(std::max(width(), least), std::max(height(), least));
  // The text box is the central widget: it fills the client area.
}

}  // namespace vt::ui
