// Shared set-up of the letter, mail, quarantine and note store fuzz targets: an empty data
// folder of its own (the quarantine cap deletes files there) and mailbox "A" with folder "F".
#pragma once
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/globals.h"
#include "records/globals.h"

namespace fuzz2 {

inline void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  char tmpl[] = "/tmp/vt-fuzz-XXXXXX";
  const char* dir = mkdtemp(tmpl);
  gDataPath = std::string(dir ? dir : "/nonexistent-vt-fuzz") + "/";
  auto a = std::make_shared<vt::clsAccount>();
  a->AccountKey = "A";
  gAccounts.Add(a);
  auto f = std::make_shared<vt::clsFolder>();
  f->folderKey = "F";
  f->FolderAccount = "A";
  gFolders.Add(f);
}

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz2
