// The windowless mail-transfer program.
#include "core/base/globals.h"
#include "core/base/paths.h"

int main() {
  gDataPath = vt::DefaultDataFolder();
  return 0;
}
