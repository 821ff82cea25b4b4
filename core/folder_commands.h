// The folder tree's commands on the selected node: new folder and folder properties (through
// an editor the dialogs install), deleting a folder or a whole mailbox with what belongs to
// it, Mark All as Read, Delete Receipts, the Trash count and Empty Trash, and drag and drop
// onto the tree. They work on the records and the main window's models only, so tests run
// them without windows; the progress window and the folder dialog come in through hooks
// (logicHooks().folders, core/hooks.h).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vt {

class clsFolder;
class MainWindow;

// A progress window of a long command: shown without waiting, stepped, closed.
class CommandProgress {
 public:
  virtual ~CommandProgress() = default;
  // owned: the main window is its owner.
  virtual void Show(const std::string& caption, const std::string& label, int32_t min, int32_t max, int32_t value,
                    bool owned) = 0;
  virtual void Step(int32_t value) = 0;
  virtual void Close() = 0;
  // Shows the window as Show does and runs step again and again until it returns false; the
  // window's events are served between short runs of it, so that the window is painted as the
  // bar (Step) moves. The window has no Stop; an exit request closes it, and the run ends
  // there: false then. Without a window to serve (here) the steps run at once.
  virtual bool Run(const std::string& caption, const std::string& label, int32_t min, int32_t max, int32_t value,
                   bool owned, const std::function<bool()>& step) {
    Show(caption, label, min, max, value, owned);
    while (step()) {
    }
    return true;
  }
};

// The copies of a folder's settings that the folder dialog edits.
struct FolderFields {
  std::string folderName, FolderFilterTo, FolderFilterFrom, FolderFilterSubject, FolderFilterBody;
  int16_t FolderAllowLinks = 0, FolderSubfolders = 0, FolderForwardSend = 0;
  std::string FolderForward;
  int16_t FolderForwardNoAttachments = 0, FolderForwardHeaders = 0, FolderAlert = 0, FolderFlashIcon = 0;
  int16_t FolderMessageUse = 0;
  std::string FolderMessageText;
  std::string FolderAccount;  // passed to the address book only
  static FolderFields From(const clsFolder& f);
  void To(clsFolder& f) const;  // every field but FolderAccount
};

// ---- folder commands
void FolderNew(MainWindow& window);
void FolderEdit(MainWindow& window);
void FolderDelete(MainWindow& window);
void FolderMarkRead(MainWindow& window);
void InboxDeleteReceipts(MainWindow& window);
// The end of a command that deleted records for good (each of the above, Delete of Trash
// rows): the stores are saved at once, then the files no saved store names go in slices, the
// window served between (logicHooks().folders.inSlices).
void SaveThenDeleteFiles(MainWindow& window);
// Properties... : a mailbox node runs the mailbox's properties, any other node FolderEdit.
void FolderProperties(MainWindow& window);
// The checks of a folder name before it is saved: "" when it is good, else the message.
std::string FolderNameProblem(const std::string& name);
constexpr std::size_t kFolderNameMax = 255;

// ---- Trash
int32_t TrashCount(const std::string& accountKey);
void TrashEmpty(MainWindow& window);
// The tree menu's "Empty Trash": asks first.
void TrashEmptyAsk(MainWindow& window);

// ---- drag and drop onto the tree
inline constexpr const char* kFolderDrag = "_FolderDrag";
inline constexpr const char* kItemDrag = "_ItemDrag";
inline constexpr const char* kContactDrag = "_ContactDrag";
inline constexpr const char* kFavoriteDrag = "_FavoriteDrag";
// The start of a drag from the tree: the marker to put ("" when the selected node cannot be
// dragged); remembers the node for the drop.
std::string FolderStartDrag(MainWindow& window);
int32_t FolderDragNode(const MainWindow& window);
// Whether the tree takes that marker on that node (-1: no node).
bool FolderDragAccepts(MainWindow& window, const std::string& marker, int32_t node);
// Carries out a drop of that marker on that node (nothing unless gReady is 1).
void FolderDrop(MainWindow& window, const std::string& marker, int32_t node);

// Handles a tree menu item that is a folder command; false for every other item.
bool FolderCommand(MainWindow& window, const std::string& item);

}  // namespace vt
