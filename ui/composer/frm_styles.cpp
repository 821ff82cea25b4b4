/*
 * Edits the shared list gStyles in a window of its own, with the style names on the left and the
 * settings of one style on the right. ShowStyle copies a style into the controls and ReadControls
 * copies the controls back, so the two must stay in step. Colours and the picture path have no
 * field and travel in the Tag of their buttons, while bold and italic live in the face colour of
 * theirs. Adding, changing or deleting alters gStyles at once and then rebuilds the list through
 * FillStyles. Rows are matched to styles by name.
 */
#include "ui/composer/frm_styles.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <algorithm>
#include <cstdlib>

#include "base/globals.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "records/globals.h"
#include "records/style.h"

namespace vt::ui {

namespace {
using widgets::PictureButton;

void Place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(vt::twips(left), vt::twips(top), vt::twips(width), vt::twips(height));
}

// The decimal number a button's Tag holds; fallback when it holds none.
int32_t TagNumber(const std::string& tag, int32_t fallback) {
  // The whole text has to be a number: "255" gives 255, while "12a" or an empty Tag gives the
  // fallback.
  if (tag.empty()) return fallback;
  char* end = nullptr;
  const long v = std::strtol(tag.c_str(), &end, 10);
  if (!end || *end != '\0') return fallback;
  return static_cast<int32_t>(v);
}

// A style stores the position in this table plus 2, not the point size: 12 is at index 2 and is
// stored as 4. Reordering or inserting sizes would change the meaning of styles already stored.
constexpr int kSizes[] = {8, 10, 12, 14, 18, 24, 36};
}  // namespace

// The window deletes itself when closed, so the returned pointer must not be used after that.
frmStyles* OpenStylesWindow(QWidget* owner) {
  auto* w = new frmStyles(owner);
  w->show();
  return w;
}

frmStyles::frmStyles(QWidget* owner) : QWidget(owner, Qt::Window) {
  setAttribute(Qt::WA_DeleteOnClose);
  setObjectName("frmStyles");
  setWindowTitle("Styles");
  // Paired with WindowClosed in the destructor, where unloaded_ keeps it from being counted twice.
  vt::WindowOpened();
  resize(vt::twips(8400), vt::twips(5600));
  setMinimumSize(vt::twips(8400), vt::twips(5600));

  ListView1.ColumnHeaders = {{"name", 2300, "", "", 0}};
  list_ = new widgets::ListViewWidget(&ListView1, nullptr, this);
  list_->setObjectName("ListView1");
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->SyncColumns();
  connect(list_, &widgets::ListViewWidget::ItemClick, this, [this](int) { ShowStyle(); });

  auto label = [this](const char* text, int left, int top, int width) {
    auto* l = new QLabel(text, this);
    Place(l, left, top, width, 255);
    return l;
  };
  const int x = 2760;
  label("Name:", x, 150, 1000);
  txtName_ = new QLineEdit(this);
  txtName_->setObjectName("txtName");
  Place(txtName_, x + 1000, 120, 4400, 315);
  label("From:", x, 570, 1000);
  txtFrom_ = new QLineEdit(this);
  txtFrom_->setObjectName("txtFrom");
  Place(txtFrom_, x + 1000, 540, 4400, 315);
  label("Font:", x, 990, 1000);
  cmbFont_ = new QComboBox(this);
  cmbFont_->setObjectName("cmbFont");
  Place(cmbFont_, x + 1000, 960, 3100, 315);
  cmdSize_ = new QComboBox(this);
  cmdSize_->setObjectName("cmdSize");
  Place(cmdSize_, x + 4200, 960, 1200, 315);

  auto make = [this](const char* name, const char* caption, const char* tip) {
    auto* b = new PictureButton(caption, this);
    b->setObjectName(name);
    b->setToolTip(tip);  // own tip: the literals below
    return b;
  };
  cmdBold_ = make("cmdBold", "Bold", "Bold text");
  cmdItalic_ = make("cmdItalic", "Italic", "Italic text");
  cmdColor_ = make("cmdColor", "Text Color...", "The colour of the text");
  cmdBackground_ = make("cmdBackground", "Background...", "The colour of the page");
  cmdPicture_ = make("cmdPicture", "Picture...", "A picture behind the page");
  Place(cmdBold_, x + 1000, 1400, 900, 375);
  Place(cmdItalic_, x + 1950, 1400, 900, 375);
  Place(cmdColor_, x + 1000, 1850, 1550, 375);
  Place(cmdBackground_, x + 2600, 1850, 1550, 375);
  Place(cmdPicture_, x + 1000, 2300, 1550, 375);
  label("Signature:", x, 2800, 1000);
  txtSignature_ = new QTextEdit(this);
  txtSignature_->setObjectName("txtSignature");
  // Pasted text loses its formatting, which suits a signature that is stored as plain text.
  txtSignature_->setAcceptRichText(false);
  Place(txtSignature_, x + 1000, 2770, 4400, 1700);

  cmdNew_ = make("cmdNew", "Add Style", "Add a style with these settings");
  cmdChange_ = make("cmdChange", "Change Style", "Give the selected style these settings");
  cmdDelete_ = make("cmdDelete", "Delete Style", "Delete the selected style");
  Place(cmdNew_, x + 1000, 4650, 1400, 375);
  Place(cmdChange_, x + 2500, 4650, 1400, 375);
  Place(cmdDelete_, x + 4000, 4650, 1400, 375);

  connect(cmdNew_, &QPushButton::clicked, this, [this] { cmdNewClick(); });
  connect(cmdChange_, &QPushButton::clicked, this, [this] { cmdChangeClick(); });
  connect(cmdDelete_, &QPushButton::clicked, this, [this] { cmdDeleteClick(); });
  connect(cmdBold_, &QPushButton::clicked, this, [this] { cmdBoldClick(); });
  connect(cmdItalic_, &QPushButton::clicked, this, [this] { cmdItalicClick(); });
  connect(cmdColor_, &QPushButton::clicked, this, [this] { cmdColorClick(); });
  connect(cmdBackground_, &QPushButton::clicked, this, [this] { cmdBackgroundClick(); });
  connect(cmdPicture_, &QPushButton::clicked, this, [this] { cmdPictureClick(); });

  // The font and size boxes must be filled before ShowStyle runs, because it picks entries in them
  // by index.
  FillFonts();
  FillSizes();
  FillStyles();
  if (ListView1.count() > 0) {
    // Rows count from 1, as the styles in gStyles do.
    ListView1.SelectOnly(1);
    ShowStyle();
  }
}

frmStyles::~frmStyles() {
  if (!unloaded_) {
    unloaded_ = true;
    vt::WindowClosed();
  }
}

// Only the list follows the window height; the controls on the right stay where they were placed.
// The constructor calls resize before list_ exists, which works because Qt holds back the resize
// event of a hidden window until it is shown.
void frmStyles::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int32_t height = pixelsToTwips(this->height());
  // Leaves 120 twips free above and below: a height of 5600 gives a list of 5360.
  Place(list_, 120, 120, 2500, std::max(600, height - 240));
  if (!ListView1.ColumnHeaders.empty()) {
    ListView1.ColumnHeaders[0].Width = std::max(300, 2500 - 250);
    list_->SyncColumns();
  }
}

widgets::PictureButton* frmStyles::button(const std::string& name) const {
  return findChild<PictureButton*>(QString::fromStdString(name));
}

// The face colour is the only record of the pressed state, so anything else that recolours these
// buttons would change what ReadControls stores.
bool frmStyles::Pressed(const widgets::PictureButton* b) const { return b && b->FaceColor() == PictureButton::kFaceOn; }

void frmStyles::SetPressed(widgets::PictureButton* b, bool on) {
  // The released look is borrowed from cmdNew_, which therefore has to exist already and must
  // never be shown as pressed itself.
  b->SetFaceColor(on ? PictureButton::kFaceOn : cmdNew_->FaceColor());
}

void frmStyles::FillFonts() {
  QStringList families = QFontDatabase::families();
  families.sort(Qt::CaseInsensitive);
  cmbFont_->clear();
  cmbFont_->addItems(families);
  // Without Arial the last family is chosen; with no fonts at all this is -1, which leaves the box
  // without a selection.
  int index = cmbFont_->count() - 1;
  for (int i = 0; i < cmbFont_->count(); ++i) {
    if (cmbFont_->itemText(i) == "Arial") {
      index = i;
      break;
    }
  }
  cmbFont_->setCurrentIndex(index);
}

void frmStyles::FillSizes() {
  cmdSize_->clear();
  for (int s : kSizes) cmdSize_->addItem(QString::number(s));
  cmdSize_->setCurrentIndex(0);
}

void frmStyles::FillStyles() {
  list_->BeginUpdate();
  ListView1.Clear();
  // The key comes from the position, so it is unique within one filling but may belong to another
  // style after a deletion. That is why the handlers look styles up by the row's text.
  for (int32_t i = 1; i <= gStyles.count(); ++i) ListView1.Add("S" + std::to_string(i), gStyles.Item(i)->StyleName);
  list_->EndUpdate();
}

void frmStyles::ShowStyle() {
  const controls::ListItem* row = ListView1.Item(ListView1.FirstSelected());
  // With no row selected the controls keep what they show.
  if (!row) return;
  const int32_t index = gStyles.FindIndex(row->Text);
  if (index == -1) return;
  const clsStyle& s = *gStyles.Item(index);
  txtName_->setText(QString::fromStdString(s.StyleName));
  txtFrom_->setText(QString::fromStdString(s.StyleFrom));
  // A font that is not installed here falls back to the last entry, and the comparison is
  // case-sensitive.
  int font = cmbFont_->count() - 1;
  for (int i = 0; i < cmbFont_->count(); ++i) {
    if (cmbFont_->itemText(i).toStdString() == s.StyleFont) {
      font = i;
      break;
    }
  }
  cmbFont_->setCurrentIndex(font);
  // Undoes the offset of 2: a stored 4 selects index 2, which is 12 points. Values outside 2 to 8
  // leave the box as it is.
  if (s.StyleSize - 2 >= 0 && s.StyleSize - 2 < cmdSize_->count()) cmdSize_->setCurrentIndex(s.StyleSize - 2);
  SetPressed(cmdBold_, s.StyleBold == 1);
  SetPressed(cmdItalic_, s.StyleItalic == 1);
  // The Tags hold the colours as decimal text, which ReadControls turns back into numbers through
  // TagNumber.
  cmdColor_->Tag = std::to_string(s.StyleColor);
  cmdBackground_->Tag = std::to_string(s.StyleBackground);
  cmdPicture_->Tag = s.StylePicture;
  txtSignature_->setPlainText(QString::fromStdString(s.StyleSignature));
}

void frmStyles::ReadControls(clsStyle& s) const {
  s.StyleName = txtName_->text().toStdString();
  s.StyleFrom = txtFrom_->text().toStdString();
  s.StyleFont = cmbFont_->currentText().toStdString();
  // An empty selection has index -1 and is raised to 0, so the smallest size, stored as 2, is
  // used.
  s.StyleSize = static_cast<int16_t>(std::max(0, cmdSize_->currentIndex()) + 2);
  s.StyleBold = Pressed(cmdBold_) ? 1 : 0;
  s.StyleItalic = Pressed(cmdItalic_) ? 1 : 0;
  s.StyleColor = TagNumber(cmdColor_->Tag, 0);
  s.StyleBackground = TagNumber(cmdBackground_->Tag, 0);
  s.StylePicture = cmdPicture_->Tag;
  s.StyleSignature = txtSignature_->toPlainText().toStdString();
}

// Needed after FillStyles, which throws the old rows away; the name is what finds the style's new
// row.
void frmStyles::SelectStyle(const std::string& name) {
  for (int32_t i = 1; i <= ListView1.count(); ++i)
    if (ListView1.Item(i)->Text == name) ListView1.SelectOnly(i);
}

void frmStyles::cmdNewClick() {
  // Names identify styles throughout this window, so a name already in use is refused before
  // anything is created.
  if (gStyles.FindIndex(txtName_->text().toStdString()) != -1) {
    dialogs().MsgBox("Tha style already exists. Please try a different name.", MsgButtons::OK, MsgIcon::Exclamation,
                     "Duplicate name");
    return;
  }
  auto style = std::make_shared<clsStyle>();
  ReadControls(*style);
  gStyles.Add(style);
  FillStyles();
  SelectStyle(style->StyleName);
}

void frmStyles::cmdChangeClick() {
  const controls::ListItem* row = ListView1.Item(ListView1.FirstSelected());
  if (!row) return;
  const int32_t index = gStyles.FindIndex(row->Text);
  if (index == -1) return;
  auto style = gStyles.Item(index);
  // Writes into the style held by gStyles, so there is nothing to add or replace afterwards.
  ReadControls(*style);
  // The name may have changed, so the rows are rebuilt and the selection is found by the new name.
  // The row pointer taken above must not be used from here on.
  FillStyles();
  SelectStyle(style->StyleName);
}

void frmStyles::cmdDeleteClick() {
  const controls::ListItem* row = ListView1.Item(ListView1.FirstSelected());
  if (!row) return;
  const int32_t index = gStyles.FindIndex(row->Text);
  if (index != -1) gStyles.Remove(index);
  // ShowStyle is not called, so the controls keep their settings and Add Style can put the deleted
  // style back.
  FillStyles();
}

void frmStyles::cmdBoldClick() { SetPressed(cmdBold_, !Pressed(cmdBold_)); }
void frmStyles::cmdItalicClick() { SetPressed(cmdItalic_, !Pressed(cmdItalic_)); }

void frmStyles::cmdColorClick() {
  const int32_t colour = dialogs().ChooseColour("Text Color", TagNumber(cmdColor_->Tag, 0));
  // A negative result means no colour was chosen, and the old one stays.
  if (colour >= 0) cmdColor_->Tag = std::to_string(colour);
}

void frmStyles::cmdBackgroundClick() {
  const int32_t colour = dialogs().ChooseColour("Background Color", 0xFFFFFF);
  if (colour < 0) return;
  cmdBackground_->Tag = std::to_string(colour);
  // Choosing a page colour drops the picture, whereas choosing a picture leaves the colour in
  // place.
  cmdPicture_->Tag.clear();
}

void frmStyles::cmdPictureClick() {
  const std::string chosen = dialogs().OpenFileName(
      "Background Picture...", "JPEG File Interchange Format (*.jpg)|*.jpg|Graphics Interchange Format (*.gif)|*.gif|",
      cmdPicture_->Tag);
  // An empty result keeps the present picture, so it is the background colour button that takes a
  // picture away.
  if (!chosen.empty()) cmdPicture_->Tag = chosen;
}

}  // namespace vt::ui
