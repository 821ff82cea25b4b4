/*
 * Builds a modal folder picker around a tree of directories. FolderTreeview wraps a Qt file system
 * model and turns the current row into a path and a path back into a row; frmPathname puts it
 * above a row of three buttons. Save copies the tree's path into pathName, while New Folder
 * creates a directory on disk and then makes the tree show it. Accepting and rejecting both end in
 * done(), which decides whether pathName survives.
 */
#include "ui/dialogs/frm_pathname.h"

#include <sys/stat.h>

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QResizeEvent>
#include <QTreeView>
#include <cerrno>
#include <cstring>

#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"

namespace vt::ui {

FolderTreeview::FolderTreeview(QWidget* parent) : QWidget(parent) {
  model_ = new QFileSystemModel(this);
  // Without QDir::Hidden in the filter, hidden folders are not listed.
  model_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  model_->setRootPath(QDir::rootPath());
  view_ = new QTreeView(this);
  view_->setObjectName("FolderTreeview1");
  view_->setModel(model_);
  view_->setHeaderHidden(true);
  // Column 0 holds the name; the model's other columns are hidden.
  for (int c = 1; c < model_->columnCount(); ++c) view_->hideColumn(c);
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  // The dialog calls setFocus() on this wrapper, and the proxy passes the focus on to the inner
  // view.
  setFocusProxy(view_);
}

std::string FolderTreeview::SelectedPath() const {
  QModelIndex i = view_->currentIndex();
  if (!i.isValid()) return "";
  return QDir::toNativeSeparators(model_->filePath(i)).toStdString();
}

bool FolderTreeview::SetSelectedPath(const std::string& path) {
  // Cleaning drops a trailing slash and resolves "..", so "/home/jo/../al/" is looked up as
  // "/home/al".
  QString p = QDir::cleanPath(QString::fromStdString(path));
  if (!QFileInfo(p).isDir()) return false;
  QModelIndex i = model_->index(p);
  if (!i.isValid()) return false;
  view_->setCurrentIndex(i);
  view_->scrollTo(i);
  view_->expand(i.parent());
  return true;
}

void FolderTreeview::RefreshTree() {
  // A fresh root makes the model read the folders again.
  const std::string keep = SelectedPath();
  // Setting the root it already has would change nothing in the model, so the root is emptied
  // first. SelectedPath() has to be read before this.
  model_->setRootPath(QString());
  model_->setRootPath(QDir::rootPath());
  if (!keep.empty()) SetSelectedPath(keep);
}

void FolderTreeview::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  view_->setGeometry(0, 0, width(), height());
}

frmPathname::frmPathname(QWidget* owner) : QDialog(owner) {
  setObjectName("frmPathname");
  setWindowTitle("Save where?");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
  setModal(true);
  setSizeGripEnabled(true);
  setMinimumSize(twips(5000), twips(6000));
  resize(twips(5000), twips(6000));
  tree_ = new FolderTreeview(this);
  newFolder_ = new widgets::PictureButton("New Folder", this);
  newFolder_->setObjectName("Command3");
  cancel_ = new widgets::PictureButton("Cancel", this);
  cancel_->setObjectName("Command2");
  save_ = new widgets::PictureButton("Save", this);
  save_->setObjectName("Command1");
  save_->setDefault(true);
  connect(save_, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(newFolder_, &QPushButton::clicked, this, [this] { Command3_Click(); });
  tree_->SetSelectedPath(QDir::homePath().toStdString());
  LayoutPathname();
}

void frmPathname::Command1_Click() {
  pathName = tree_->SelectedPath();
  saved_ = true;
  accept();
}

void frmPathname::Command2_Click() {
  pathName.clear();
  reject();
}

// Escape and the close box arrive here through reject() with saved_ still false, so an earlier
// pathName is cleared. Resetting saved_ lets the same dialog be shown again: a Save followed by a
// later Cancel gives "".
void frmPathname::done(int r) {
  if (!saved_) pathName.clear();
  saved_ = false;
  QDialog::done(r);
}

void frmPathname::Command3_Click() {
  std::string name;
  if (!dialogs().InputBox("New Folder", "Enter the name of your new folder:", "", false, name) || name.empty()) return;
  std::string base = tree_->SelectedPath();
  std::string error;
  if (base.empty()) {
    error = "No folder is selected.";
  } else {
    // The root already ends in a slash: "/" gives "/new", and "/home/jo" gives "/home/jo/new".
    if (base.back() != '/') base += '/';
    const std::string path = base + name;
    // Makes one level only and fails if the name exists; the process umask reduces the 0777.
    if (::mkdir(path.c_str(), 0777) != 0) {
      error = std::strerror(errno);
    } else {
      tree_->RefreshTree();
      tree_->SetSelectedPath(path);
      tree_->setFocus();
    }
  }
  if (!error.empty()) dialogs().MsgBox(error, MsgButtons::OK, MsgIcon::Critical, "Error");
}

void frmPathname::LayoutPathname() {
  if (isMinimized()) return;
  // The minimum size (5000 x 6000 twips) is the window's own limit; maximised it fills
  // the screen anyway.
  const int m = twips(125);
  const int bw = twips(1200), bh = twips(375);
  // Works upwards from the bottom edge. At 5000 x 6000 twips the buttons start at 6000 - 125 - 375
  // = 5500 and the tree is 5500 - 250 = 5250 high, which leaves 125 above and below it.
  const int top = height() - m - bh;
  newFolder_->setGeometry(m, top, bw, bh);
  save_->setGeometry(width() - m - bw, top, bw, bh);
  cancel_->setGeometry(save_->x() - m - bw, top, bw, bh);
  tree_->setGeometry(m, m, width() - m - m, top - m - m);
}

void frmPathname::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  LayoutPathname();
}

void frmPathname::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  tree_->setFocus();
}

}  // namespace vt::ui
