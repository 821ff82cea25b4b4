// Shared set-up of the store fuzz targets: state reset per input, a config folder of its
// own (a protected password in the input makes the reader load a key), and one mailbox
// "A" with one folder "F" so that records of the input can pass the acceptance rules.
#pragma once
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/globals.h"
#include "models/main_window.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"
#include "records/store_file.h"

namespace vt::fuzz {

inline void InitOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string dir = (std::filesystem::temp_directory_path() / "vt-fuzz-config").string();
  ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
}

// Fresh state for one input (the scripted dialogs keep every request: a fresh one too).
inline void Reset() {
  InitOnce();
  ResetGlobals();
  SetDialogs(nullptr);
}

inline void ResetWithBase() {
  Reset();
  auto a = std::make_shared<clsAccount>();
  a->AccountKey = "A";
  gAccounts.Add(a);
  auto f = std::make_shared<clsFolder>();
  f->folderKey = "F";
  f->FolderAccount = "A";
  gFolders.Add(f);
}

inline StoreReader ReaderOf(const uint8_t* data, std::size_t size) {
  return StoreReader(std::string(reinterpret_cast<const char*>(data), size));
}

}  // namespace vt::fuzz
