// The windowless mail-transfer program. It runs while the client's run flag
// Temp/server.tmp exists and ends by itself when the flag is gone.
#include <signal.h>

#include <cstdio>

#include "base/file_system.h"
#include "base/globals.h"
#include "base/paths.h"
#include "core/startup.h"
#include "transfer/server_loop.h"

namespace {
volatile sig_atomic_t gStop = 0;
void OnSignal(int) {
  gStop = 1;
  // A read of a trust file under way ends at once: the program never waits for it.
  modTools::EndProgramReads();
}
}  // namespace

int main() {
  gDataPath = vt::DefaultDataFolder();
  vt::InstanceLock lock;
  // A second transfer program on the same data folder ends at once, silently.
  if (!lock.LockFile(gDataPath + vt::kServerLock)) return 0;
  // Its files go only into folders of the data folder itself: where one of them is a link
  // to another place (or not a folder of the user) it does not run. The client moves such a
  // thing aside as it starts, before it starts this program.
  for (const char* folder : vt::kOwnFolders)
    if (!vt::PlainFolder(gDataPath, folder)) {
      std::fprintf(stderr, "%s: %s%s is not a folder of its own; not started\n", vt::kServerProgram, gDataPath.c_str(),
                   folder);
      return 1;
    }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  vt::frmServer form;
  return vt::RunServer(form, gStop);
}
