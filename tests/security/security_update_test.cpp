// The definitions update in a window: the menu command, its progress window and its box
// when the page cannot be fetched (a closed port on 127.0.0.1: nothing outside is reached).
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "base/globals.h"
#include "core/prefs.h"
#include "models/main_window.h"
#include "pipeline/definitions.h"
#include "platform/shell/dialogs.h"
#include "records/globals.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_waits.h"
#include "ui/security/security_update.h"

namespace vt::test {
namespace {

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

// Notes whether the progress window was up when a box was asked for.
class ProbeDialogs : public ScriptedDialogs {
 public:
  using ScriptedDialogs::MsgBox;
  const ui::SecurityUpdate* update = nullptr;
  bool progressUpAtBox = false;
  MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title,
                   MsgDefault preselected) override {
    QDialog* p = update ? update->progressWindow() : nullptr;
    if (p && p->isVisible()) progressUpAtBox = true;
    return ScriptedDialogs::MsgBox(text, buttons, icon, title, preselected);
  }
};

TEST(SecurityUpdateWindow, MenuCommandShowsProgressThenTheFailureBox) {
  TempDir dir;
  ResetGlobals();
  ResetPrefsGlobals();
  SetMainWindow(nullptr);
  ProbeDialogs probe;
  SetDialogs(&probe);
  gDataPath = dir.path() + "/";
  const std::string url = "https://127.0.0.1:" + std::to_string(ClosedPort()) + "/veltrane/definitions.htm";
  ::setenv("VELTRANE_DEFINITIONS_URL", url.c_str(), 1);
  const std::string keywords = gSpamKeywords;

  QMainWindow window;
  ui::SecurityUpdate update(&window);
  QMenu* menu = nullptr;
  for (QAction* a : window.menuBar()->actions())
    if (a->menu() && a->text().remove('&') == "Security") menu = a->menu();
  ASSERT_TRUE(menu);
  ASSERT_TRUE(menu->actions().contains(update.mnuHelpDefinitions()));
  EXPECT_EQ(update.mnuHelpDefinitions()->text(), "Security Update...");
  EXPECT_EQ(update.mnuHelpDefinitions()->shortcut(), QKeySequence("Ctrl+U"));
  EXPECT_EQ(update.tmrUpdate().interval(), 10000);
  EXPECT_TRUE(update.tmrUpdate().isActive());

  // The progress window is shown while the fetch runs, and closed before the box.
  probe.update = &update;
  update.mnuHelpDefinitions()->trigger();
  ASSERT_TRUE(vt::test::ServeUntil([&] { return !probe.requests.empty(); }));
  ASSERT_EQ(probe.requests.size(), 1u);
  const DialogRequest& box = probe.requests[0];
  EXPECT_EQ(box.title, "Security Update");
  EXPECT_EQ(box.icon, MsgIcon::Exclamation);
  EXPECT_EQ(box.text.rfind("Security updates could not be received at this time (", 0), 0u) << box.text;
  EXPECT_NE(box.text.find(")\r\n\r\nPlease try again later."), std::string::npos) << box.text;
  EXPECT_FALSE(probe.progressUpAtBox);
  ASSERT_TRUE(update.progressWindow());
  EXPECT_EQ(update.progressWindow()->windowTitle(), "Update Security Definitions");
  EXPECT_FALSE(update.progressWindow()->isVisible());
  EXPECT_EQ(gSpamKeywords, keywords);
  ::unsetenv("VELTRANE_DEFINITIONS_URL");
  SetDialogs(nullptr);
}

}  // namespace
}  // namespace vt::test
