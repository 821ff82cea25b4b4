// The check marks of the main window's View, Tools and File menus that the panes and the
// stores read, under the names of their items. The main window is one (MainWindow derives
// from it); the menus show and set them.
#pragma once
#include <cstdint>

namespace vt {

struct ViewMarks {
  bool mnuToolsInboxChecked = true;     // "Show Received Mail"
  bool mnuToolsSentChecked = false;     // "Show Sent Letters"
  bool mnuToolsCompanyChecked = false;  // contacts read "Company (Name)"
  bool mnuToolsLabelsChecked = true;    // "Show Preview Heading" (checked by design)
  bool mnuViewNotebookChecked = false;  // "Show Notebook" (its menu entries start hidden and unchecked)
  bool mnuFileDefaultChecked = false;   // the hidden "Default Email Client" item
  // Automatic Backup: "Never", "Every Hour", "Every 2 Hours", "Every 3 Hours",
  // "Every 6 Hours", "Every 12 Hours" ("Every 2 Hours" by design).
  bool mnuFileSaveChecked[6] = {false, false, true, false, false, false};
  // "Poll Every": eight intervals, "15 seconds" checked.
  bool mnuToolsFrequencyChecked[8] = {false, true, false, false, false, false, false, false};
};

}  // namespace vt
