// The client as its main() starts it, in the test's process, beside the real transfer program
// (VELTRANE_SERVER_PROGRAM): Begin() takes the data folder's lock, makes the main window and
// wires it as the client's main() does (ui::WiredClient, without the services that reach
// outside: the definitions update, presence and the client's timers); Every() starts the
// timers the test needs, Finish() loads the stores, starts the transfer program and makes
// the client ready; Exit() stops the timers and runs the window's Exit command. Start() is
// Begin(), the timers of the mail's intake (and sending) and Finish() in one.
#pragma once
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/document.h"
#include "core/startup.h"
#include "models/main_window.h"
#include "pipeline/handoff.h"
#include "pipeline/intake.h"
#include "ui/client/wire_client.h"
#include "ui/frame/frm_main.h"

namespace vt::test {

class ClientInProcess {
 public:
  ClientInProcess() = default;
  ClientInProcess(const ClientInProcess&) = delete;
  ClientInProcess& operator=(const ClientInProcess&) = delete;
  ~ClientInProcess() {
    wired_.reset();
    if (window_) SetMainWindow(nullptr);
  }

  // False when the start-up stopped (another client on the folder, data too new).
  bool Begin() {
    if (StartupBegin(lock_) != StartResult::Run) return false;
    SetServerProgramPath(VELTRANE_SERVER_PROGRAM);
    window_ = std::make_unique<ui::frmMain>();
    SetMainWindow(window_.get());
    wired_ = std::make_unique<ui::WiredClient>(*window_, ui::WiredClient::Services::Off);
    return true;
  }
  // Calls `tick` every `ms` while the event loop runs, as the client's QTimers do.
  // A tick of the logic that takes the window gets this client's.
  void Every(int ms, void (*tick)()) { Repeat(ms, tick); }
  void Every(int ms, void (*tick)(MainWindow&)) {
    Repeat(ms, [this, tick] { tick(*window_); });
  }
  // `layout`: the window takes its saved place before the start and shows its panes after,
  // as the client's main does.
  void Finish(bool layout = true) {
    InitDocument(vt::frmMain());
    if (layout) window_->RestoreWindow();
    StartupFinish();
    if (layout) window_->RestoreMain();
  }
  // What Start() runs beside the start-up: the intake of received mail every second, the
  // sending every 2 seconds with `sending`; `layout` as Finish()'s.
  struct Timers {
    bool sending = false;
    bool layout = true;
  };
  // Begin(), the timers, Finish(); false when the start-up stopped.
  bool Start(Timers timers) {
    if (!Begin()) return false;
    Every(1000, &tmrDistributeMail_Timer);
    if (timers.sending) Every(2000, &tmrSendTimer);
    Finish(timers.layout);
    return true;
  }
  // Selects the folder tree's node of `key` (a mailbox's or folder's key) and redraws, so the
  // list shows its mails; the node's index, -1 when there is none.
  int32_t ShowFolder(const std::string& key) {
    const int32_t node = window_->folderTree.nodes.FindKey(key);
    if (node == -1) return -1;
    window_->folderTree.nodes.Select(node);
    window_->DoRedraw();
    return node;
  }
  void Exit() {
    for (auto& t : timers_) t->stop();
    window_->Exit();
  }
  // The window goes (after Exit), as at the end of the client's main.
  void Close() {
    wired_.reset();
    SetMainWindow(nullptr);
    window_.reset();
  }

  ui::frmMain& window() { return *window_; }
  ui::frmMain* operator->() { return window_.get(); }

 private:
  void Repeat(int ms, std::function<void()> tick) {
    auto t = std::make_unique<QTimer>();
    QObject::connect(t.get(), &QTimer::timeout, std::move(tick));
    t->start(ms);
    timers_.push_back(std::move(t));
  }

  InstanceLock lock_;
  std::unique_ptr<ui::frmMain> window_;
  std::unique_ptr<ui::WiredClient> wired_;
  std::vector<std::unique_ptr<QTimer>> timers_;
};

}  // namespace vt::test
