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
#include <QTimer>
#include <set>
#include <string>
#include <utility>

#include "tests/support/time_limits.h"
#include "ui/dialogs/frm_progress.h"

namespace vt::test {

class ProgressWatch {
 public:
  // Starts watching: `label` is what the progress window says; with `stop`, Escape is
  // pressed on it as it shows.
  ProgressWatch(std::string label, bool stop) : label_(std::move(label)), stop_(stop) {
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
    if (!progress || !progress->isVisible() || shown_) return;
    shown_ = true;
    EXPECT_EQ(progress->Label1()->text().toStdString(), label_);
    if (stop_) QTest::keyClick(progress, Qt::Key_Escape);
  }

  std::string label_;
  bool stop_;
  int ticks_ = 0;
  bool shown_ = false;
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
