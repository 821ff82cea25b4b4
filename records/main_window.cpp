#include "records/main_window.h"

#include "core/base/globals.h"

namespace vt {

namespace {
std::unique_ptr<MainWindow>& Headless() {
  static std::unique_ptr<MainWindow> w = std::make_unique<MainWindow>();
  return w;
}
MainWindow* gWindow = nullptr;

struct RegisterReset {
  RegisterReset() {
    RegisterGlobalReset([] {
      gWindow = nullptr;
      Headless() = std::make_unique<MainWindow>();
    });
  }
} gRegisterReset;
}  // namespace

MainWindow& frmMain() { return gWindow ? *gWindow : *Headless(); }

void SetMainWindow(MainWindow* window) {
  gWindow = window;
  if (!window) Headless() = std::make_unique<MainWindow>();
}

}  // namespace vt
