// A new user's data folder for a run of the real client: its folders and default mailbox
// written to disk, as a first start leaves them.
#pragma once
#include <string>

#include "base/globals.h"
#include "core/document.h"
#include "core/mailboxes.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "records/globals.h"

namespace vt::test {

// Writes the folder at `data` (ending in "/"); the globals are reset before and after.
// The mailbox's key.
inline std::string WriteNewDataFolder(const std::string& data) {
  ResetGlobals();
  gDataPath = data;
  CreateFolders();
  AccountCreateDefault();
  const std::string key = gAccounts.Item(1)->AccountKey;
  SaveDocument(frmMain());
  ResetGlobals();
  return key;
}

}  // namespace vt::test
