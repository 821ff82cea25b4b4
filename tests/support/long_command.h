// One long command of the main window on a store that tests/support/many_mails_store.h laid
// out for it, made ready in a started client: the node it works on selected (and every row,
// where the command takes the selected rows), the command to run, and how far it got (the
// records it removed or recovered, the mails it filed, the files it deleted).
#pragma once
#include <QAction>
#include <QApplication>
#include <QDir>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "base/globals.h"
#include "core/folder_commands.h"
#include "models/main_window.h"
#include "records/globals.h"
#include "ui/frame/frm_main.h"

namespace vt::test {

struct LongCommand {
  std::function<void()> run;
  std::function<int()> done;
};

inline int32_t NodeNamed(MainWindow& w, const std::string& text) {
  for (int32_t i = 1; i <= w.folderTree.nodes.count(); ++i)
    if (w.folderTree.nodes.Item(i)->Text.rfind(text, 0) == 0) return i;
  return -1;
}

// Commands: deletefolder, deletemailbox, trashrows (Delete of every row in the Trash), trash
// (Empty Trash), receipts, rebuild, organize, cleanup. Nothing for another name.
inline std::optional<LongCommand> PrepareLongCommand(ui::frmMain& window, const std::string& command) {
  MainWindow& w = window;
  const auto select = [&](int32_t node) {
    w.folderTree.nodes.Select(node);
    window.DoRedraw();
    QApplication::processEvents();
  };
  const auto action = [&window](const char* name) {
    return [&window, name] {
      for (QAction* a : window.findChildren<QAction*>())
        if (a->objectName() == name) return a->trigger();
    };
  };
  const int32_t mailboxNode = w.folderTree.FindKey(gAccounts.Item(gAccounts.count())->AccountKey);
  const int before = gMails.count();
  const auto mailFiles = [] {
    return static_cast<int>(QDir(QString::fromStdString(gDataPath)).entryList({"Mail*.xml"}).size());
  };
  LongCommand c;
  c.done = [before] { return before - gMails.count(); };
  if (command == "deletefolder" || command == "deletemailbox") {
    select(command == "deletefolder" ? NodeNamed(w, "Work") : mailboxNode);
    c.run = [&w] { FolderCommand(w, "mnuFoldersDelete"); };
  } else if (command == "trashrows" || command == "trash") {
    select(NodeNamed(w, "Trash"));
    for (int32_t i = 1; i <= w.messageList.rows.count(); ++i) w.messageList.rows.Item(i)->Selected = true;
    c.run = action(command == "trash" ? "mnuToolsTrash" : "mnuEditDelete");
  } else if (command == "receipts" || command == "rebuild" || command == "organize" || command == "cleanup") {
    select(mailboxNode);
    c.run = action(command == "receipts"   ? "mnuToolsDeleteReceipts"
                   : command == "rebuild"  ? "mnuToolsRebuild"
                   : command == "organize" ? "mnuToolsOrganize"
                                           : "mnuToolsCleanup");
    if (command == "rebuild") c.done = [before] { return gMails.count() - before; };
    if (command == "organize") c.done = [&window] { return std::max(0, window.lastReorganizeValue); };
    if (command == "cleanup") c.done = [mailFiles, files = mailFiles()] { return files - mailFiles(); };
  } else {
    return std::nullopt;
  }
  return c;
}

}  // namespace vt::test
