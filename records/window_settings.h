// The main window's state that the stores read: the sort fields of the message and
// notebook lists (a record's sort text follows them), the order of a contact's shown name,
// the poll interval of the "Poll Every" menu and the folder tree's selection and parents
// (kept in Accounts.dat and Folders.dat). The installed window owns one and hands it to
// the stores (SetWindowSettings); without one the stores read a fresh window's values.
// The stores know no pane: this is all they see of the window.
#pragma once
#include <cstdint>
#include <string>

namespace vt {

class clsFolders;
class clsMail;

class WindowSettings {
 public:
  WindowSettings() = default;
  virtual ~WindowSettings();
  WindowSettings(const WindowSettings&) = delete;
  WindowSettings& operator=(const WindowSettings&) = delete;

  // The message list's sort field: 1 flag, 2 paperclip, 3 subject, 4 address, 5 date.
  virtual int16_t InboxSortColumn() const { return 5; }
  // The notebook list's: 1 flag, 2 body, 3 subject, 4 date.
  virtual int16_t NotebookSortColumn() const { return 4; }
  // Contacts read "Company (Name)" when they have a company.
  virtual bool CompanyFirst() const { return false; }
  // The poll interval in milliseconds, and the menu showing exactly that one checked.
  virtual int32_t PollInterval() const { return 15000; }
  virtual void SetPollInterval(int32_t interval) { (void)interval; }
  // The selected folder's key ("" for none) and a folder's parent key in the tree.
  virtual std::string SelectedFolder() const { return ""; }
  virtual std::string FolderParent(const std::string& folderKey) const {
    (void)folderKey;
    return "";
  }
  // The folders were read: the tree puts each under its stored parent and sorts.
  virtual void FoldersRead(const clsFolders& folders) { (void)folders; }
  // A mail that asked for a receipt leaves unread: the window queues a "deleted" receipt.
  virtual void MailLeavesUnread(clsMail& mail) { (void)mail; }
};

// The settings of the installed window (a fresh default one when none is installed).
WindowSettings& windowSettings();
// Hands the stores a window's settings (nullptr: the defaults again). The caller keeps
// ownership and hands nullptr before they end.
void SetWindowSettings(WindowSettings* settings);

}  // namespace vt
