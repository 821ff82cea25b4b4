// The client with one long command of its main window under way, for the tests of an exit
// during such a command: starts as the client's main() does (on VELTRANE_DATA, beside the real
// transfer program, the stop signals wired to the orderly exit), shows its window, selects
// where the command works and runs the command from the event loop. Every question answers
// Yes, every box OK; each box's title goes to a line of VELTRANE_DIALOG_LOG.
//
// While it runs, <status> holds one line "<done> <ended>": how far the command got (records
// it removed or recovered, mails it filed, files it deleted) and 1 once it returned. With
// "click" the status also names the node of the folder tree a click would select ("Drafts",
// at its place on the screen as "at <x> <y>") and, once the command returned, the selected
// node's text ("selected <text>") and again once the input the display had sent meanwhile
// was served ("after <text>"), and every node selected while the command ran ("during [<text>]
// ..."); the client then ends as File > Exit ends it. With "end" the
// client ends so once the command returned. Without either, the client goes on until it is
// told to end.
//
// usage: crash_command_runner <command> <status> [click|end]
//   command: deletefolder, deletemailbox, trashrows, trash, receipts, rebuild, organize,
//            cleanup (laid out as tests/support/many_mails_store.h lays them out)
#include <QApplication>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/atomic_write.h"
#include "base/globals.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/tree_view.h"
#include "records/globals.h"
#include "tests/support/client_in_process.h"
#include "tests/support/long_command.h"
#include "tests/support/window_waits.h"
#include "tests/support/yes_dialogs.h"
#include "ui/foldertree/folder_pane.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: crash_command_runner <command> <status> [click|end]\n");
    return 2;
  }
  const std::string command = argv[1], status = argv[2];
  const bool click = argc > 3 && std::string(argv[3]) == "click";
  const bool end = argc > 3 && std::string(argv[3]) == "end";
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  const char* log = std::getenv("VELTRANE_DIALOG_LOG");
  vt::test::YesDialogs dialogs(log ? log : "");
  vt::SetDialogs(&dialogs);
  vt::ui::InstallExitSignals();
  vt::test::ClientInProcess client;
  if (!client.Begin()) return 1;
  client.Finish();
  vt::ui::frmMain& window = client.window();
  vt::MainWindow& w = window;
  window.resize(1000, 700);
  window.show();
  QApplication::processEvents();
  vt::ui::SetExitHandler([&window] { window.Exit(); });

  const std::optional<vt::test::LongCommand> prepared = vt::test::PrepareLongCommand(window, command);
  if (!prepared) {
    std::fprintf(stderr, "unknown command %s\n", command.c_str());
    return 2;
  }
  const vt::test::LongCommand& long_ = *prepared;

  std::string at;
  if (click) {
    // Shown on the display and placed by its window manager first.
    if (!vt::test::WaitUntilExposed(window)) {
      std::fprintf(stderr, "the window was never exposed\n");
      return 1;
    }
    // Where on the screen the tree shows "Drafts": a click there selects it. Looked for while
    // the window is served until the tree shows it: on a busy machine it was not there yet
    // when the window was first exposed.
    vt::widgets::TreeViewWidget* tree = window.folderPane()->tree();
    const auto findDrafts = [&] {
      // A position in the tree's list, looked up again each time: the window's own timers may
      // have filled the tree again meanwhile.
      const int32_t drafts = vt::test::NodeNamed(w, "Drafts");
      for (int y = 0; y < tree->viewport()->height() && at.empty(); ++y)
        for (int x = 4; x < tree->viewport()->width() && at.empty(); x += 8)
          if (tree->NodeAt(QPoint(x, y)) == drafts) {
            const QPoint global = tree->viewport()->mapToGlobal(QPoint(x + 16, y + 4));
            at = " at " + std::to_string(global.x()) + " " + std::to_string(global.y());
          }
      return !at.empty();
    };
    if (!vt::test::ServeUntil(findDrafts)) {
      const QRect frame = window.frameGeometry();
      std::fprintf(stderr, "the tree never showed Drafts: window %dx%d at %d,%d, the tree's view %dx%d\n",
                   frame.width(), frame.height(), frame.x(), frame.y(), tree->viewport()->width(),
                   tree->viewport()->height());
      return 1;
    }
  }
  bool ended = false;
  std::string selected;
  const auto selectedNode = [&w]() -> std::string {
    const vt::controls::Node* node = w.folderTree.nodes.Item(w.folderTree.SelectedNode());
    return node ? node->Text : "(none)";
  };
  // With "click", every node the tree had selected while the command ran, in the order seen
  // (the command may select another at its end, which would hide a click that got through).
  std::vector<std::string> during;
  const auto report = [&] {
    if (click && !ended) {
      const std::string now = selectedNode();
      if (std::find(during.begin(), during.end(), now) == during.end()) during.push_back(now);
    }
    std::string line = std::to_string(long_.done()) + " " + (ended ? "1" : "0") + at;
    if (!selected.empty()) line += "\nselected " + selected;
    if (click) {
      line += "\nduring";
      for (const std::string& name : during) line += " [" + name + "]";
    }
    (void)modTools::AtomicWriteFile(status, line + "\n");
  };
  // Between the command's slices, as the window's own timers run.
  QTimer reporter;
  QObject::connect(&reporter, &QTimer::timeout, report);
  reporter.start(20);
  QTimer::singleShot(0, [&] {
    report();
    long_.run();
    ended = true;
    if (click) {
      selected = selectedNode();
      // Input that came during the command and was kept would be served now, with what the
      // display had sent meanwhile.
      vt::test::TakeWhatTheDisplaySent();
      selected += "\nafter " + selectedNode();
      report();
      window.Exit();
    }
    report();
    if (end) window.Exit();
  });
  const int rc = QApplication::exec();
  reporter.stop();
  vt::ui::SetExitHandler(nullptr);
  client.Close();
  vt::SetDialogs(nullptr);
  return rc;
}
