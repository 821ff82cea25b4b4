// Watching the progress window while a command runs behind it: one of the window's timers,
// every 5 ms, counts its ticks (the window's timers go on meanwhile) and, the first time the
// modal progress window shows, checks its label and, when asked to, presses Escape on it
// (its Stop).
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "base/atomic_write.h"
#include "tests/support/time_limits.h"
#include "ui/dialogs/frm_progress.h"

namespace vt::test {

// Holds a work behind the progress window with a small file: every final flush of a file
// whose path holds `where`, made off the window's thread, waits until LetGo() (called while
// the progress window shows) or Release(), so that the work is still going when the window
// shows and when Stop comes, however small its files and however fast the machine.
// Release() lets every flush go for good, as the end of the scope does.
class FlushHold {
 public:
  explicit FlushHold(std::string where = "") : state_(std::make_shared<State>()) {
    modTools::gBeforeFinalFlush = [state = state_, where = std::move(where)](const std::string& path) {
      if (QThread::currentThread() == QCoreApplication::instance()->thread()) return;
      if (path.find(where) == std::string::npos) return;
      std::unique_lock<std::mutex> lock(state->mu);
      const int ticket = ++state->arrived;
      // Not for ever: a window that never serves its timers (the work run on its thread) lets
      // the test fail instead of hanging.
      state->cv.wait_for(lock, Generous(std::chrono::seconds(30)), [&] { return state->letGo >= ticket; });
    };
  }
  ~FlushHold() {
    Release();
    modTools::gBeforeFinalFlush = nullptr;
  }
  FlushHold(const FlushHold&) = delete;
  FlushHold& operator=(const FlushHold&) = delete;
  // Lets go the flushes that wait now.
  void LetGo() { Set(-1); }
  void Release() { Set(INT_MAX); }
  // How many flushes came to the hold.
  int arrived() const {
    std::lock_guard<std::mutex> lock(state_->mu);
    return state_->arrived;
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    int arrived = 0, letGo = 0;
  };
  void Set(int to) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->letGo = std::max(state_->letGo, to < 0 ? state_->arrived : to);
    state_->cv.notify_all();
  }
  std::shared_ptr<State> state_;
};

class ProgressWatch {
 public:
  // Starts watching: `label` is what the progress window says; with `stop`, Escape is
  // pressed on it as it shows. With `hold`, the held work goes on once the window showed;
  // with a stop too, Escape waits for the work to come to its hold, and the test releases it
  // once the stop was answered.
  ProgressWatch(std::string label, bool stop, FlushHold* hold = nullptr)
      : label_(std::move(label)), stop_(stop), hold_(hold) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(5);
  }
  void Stop() { timer_.stop(); }
  int ticks() const { return ticks_; }
  // Whether the progress window showed.
  bool shown() const { return shown_; }

 private:
  void Tick() {
    ++ticks_;
    auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
    if (!progress || !progress->isVisible()) return;
    if (!shown_) {
      shown_ = true;
      EXPECT_EQ(progress->Label1()->text().toStdString(), label_);
    }
    if (hold_ && !stop_) hold_->LetGo();
    // A held work is stopped once it waits at its flush, its file written and not yet in place.
    if (stop_ && !stopped_ && (!hold_ || hold_->arrived() > 0)) {
      stopped_ = true;
      QTest::keyClick(progress, Qt::Key_Escape);
    }
  }

  std::string label_;
  bool stop_;
  FlushHold* hold_;
  int ticks_ = 0;
  bool shown_ = false, stopped_ = false;
  QTimer timer_;
};

// What the progress window showed while a command ran behind it, looked at by one of the
// window's timers every 5 ms: its caption, label, bar maximum and the values the bar took,
// whether it had a Stop button; and the turns of that timer (how long the window's thread
// went without serving it).
class ProgressSeen {
 public:
  ProgressSeen() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(5);
  }
  void Stop() { timer_.stop(); }
  bool shown() const { return shown_; }
  const std::string& caption() const { return caption_; }
  const std::string& label() const { return label_; }
  int maximum() const { return maximum_; }
  const std::set<int>& values() const { return values_; }
  bool stop() const { return stop_; }
  const Turns& turns() const { return turns_; }

 private:
  void Tick() {
    turns_.Turn();
    auto* progress = qobject_cast<ui::frmProgress*>(QApplication::activeModalWidget());
    if (!progress || !progress->isVisible()) return;
    shown_ = true;
    caption_ = progress->windowTitle().toStdString();
    label_ = progress->Label1()->text().toStdString();
    maximum_ = progress->ProgressBar1()->maximum();
    values_.insert(progress->ProgressBar1()->value());
    stop_ = stop_ || (progress->cmdStop() && progress->cmdStop()->isVisible());
  }

  QTimer timer_;
  Turns turns_;
  bool shown_ = false, stop_ = false;
  std::string caption_, label_;
  int maximum_ = 0;
  std::set<int> values_;
};

}  // namespace vt::test
