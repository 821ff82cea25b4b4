// The mail client.
#include <QApplication>
#include <QMainWindow>

#include "core/base/globals.h"
#include "core/base/paths.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Veltrane");
  gDataPath = vt::DefaultDataFolder();
  vt::CreateDataFolders();
  QMainWindow window;
  window.setWindowTitle("Veltrane");
  window.resize(900, 600);
  window.show();
  return QApplication::exec();
}
