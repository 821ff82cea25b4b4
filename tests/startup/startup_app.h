// The application object of the window tests in this folder, made on the first call.
#pragma once
#include <QApplication>

namespace vt::test {

inline QApplication& StartupApp() {
  static int argc = 1;
  static char name[] = "test_startup";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace vt::test
