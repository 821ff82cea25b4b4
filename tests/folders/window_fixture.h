// The folder commands on the client's own main window instead of the headless one: the window
// is made before the records come, and the commands and the list's redraw are wired to it as
// the client wires them.
#pragma once
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "records/globals.h"
#include "tests/folders/fixture.h"
#include "ui/dialogs/frm_folder_commands.h"
#include "ui/frame/frm_main.h"

namespace vt::test {

// Gives every removal of a mail a cost in the window thread's own processor time (as the
// deletion of its file had when that went with the record), so that a command over a few
// thousand mails runs for many of its slices however fast the machine.
class CostlyRemovals : public CollectionListener<clsMail> {
 public:
  CostlyRemovals() { gMails.events.Subscribe(this); }
  ~CostlyRemovals() override { gMails.events.Unsubscribe(this); }
  CostlyRemovals(const CostlyRemovals&) = delete;
  CostlyRemovals& operator=(const CostlyRemovals&) = delete;
  void Removing(const clsMail&) override {
    const auto cpu = [] {
      timespec t{};
      ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
      return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    };
    for (const long long until = cpu() + 20000; cpu() < until;) {
    }
  }
};

class FolderWindowTest : public FolderTest {
 protected:
  // A new window over an empty data folder, ready; the caller adds its records.
  void OpenWindow() {
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    ResetGlobals();
    main_ = std::make_unique<ui::frmMain>();
    SetMainWindow(main_.get());
    SetDialogs(nullptr);
    gDataPath = dir_.path() + "/data/";
    std::filesystem::create_directories(gDataPath + "Temp");
    gReady = 1;
  }
  // The folder commands and the list's redraw, on the window.
  void InstallCommands() {
    ui::InstallFolderCommands(main_->folderPane(), main_.get());
    vt::logicHooks().folders.DoRedraw = [this] { main_->DoRedraw(); };
  }
  void TearDown() override {
    vt::logicHooks().folders = {};
    SetMainWindow(nullptr);
    main_.reset();
    ResetGlobals();
  }
  std::unique_ptr<ui::frmMain> main_;
};

}  // namespace vt::test
