#include "core/document.h"

#include "core/base/files.h"
#include "core/base/globals.h"
#include "core/prefs.h"

namespace vt {

void InitDocument() {
  if (modTools::FileExists(gDataPath + "Accounts.dat") == 1) {
    PrefsLoad();
  } else {
    gFirstStart = 1;
  }
}

void SaveDocument() { PrefsSave(); }

void SaveTimerTick() {
  if (gReady != 1 || gNumWindows != 0) return;
  gReady = 0;
  SaveDocument();
  gReady = 1;
}

void FoldersSelectKey(const std::string&) {}
void MessageIDsWrite() {}
std::string KeepAside(const std::string&) { return ""; }

}  // namespace vt
