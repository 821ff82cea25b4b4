// The folder picker: a tree of the file system's folders, "New Folder", "Cancel" and
// "Save". The caller sets the caption and the Save caption, shows it modally and reads
// pathName ("" after Cancel or the close box).
#pragma once
#include <QDialog>
#include <string>

class QFileSystemModel;
class QTreeView;

namespace vt::widgets {
class PictureButton;
}

namespace vt::ui {

// The folder tree view: the folders of the file system, the selected folder's path, and a
// fresh read of the folders on request.
class FolderTreeview : public QWidget {
  Q_OBJECT
 public:
  explicit FolderTreeview(QWidget* parent = nullptr);
  // The selected folder's absolute path ("" when none is selected).
  std::string SelectedPath() const;
  // Selects the folder (opening the folders above it); false when it is not a folder.
  bool SetSelectedPath(const std::string& path);
  // Reads the folders again.
  void RefreshTree();
  QTreeView* view() const { return view_; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  QFileSystemModel* model_;
  QTreeView* view_;
};

class frmPathname : public QDialog {
  Q_OBJECT
 public:
  explicit frmPathname(QWidget* owner = nullptr);

  // The chosen folder after Save; "" after Cancel and when closed by the close box.
  std::string pathName;

  FolderTreeview* FolderTreeview1() const { return tree_; }
  widgets::PictureButton* Command1() const { return save_; }       // "Save"
  widgets::PictureButton* Command2() const { return cancel_; }     // "Cancel"
  widgets::PictureButton* Command3() const { return newFolder_; }  // "New Folder"

  void Command1_Click();
  void Command2_Click();
  // Asks for a name (Dialogs service input box) and makes the folder below the selected
  // one; a failure shows its description in an "Error" box and the dialog stays open.
  void Command3_Click();
  void LayoutPathname();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void done(int r) override;

 private:
  FolderTreeview* tree_;
  widgets::PictureButton* save_;
  widgets::PictureButton* cancel_;
  widgets::PictureButton* newFolder_;
  bool saved_ = false;
};

}  // namespace vt::ui
