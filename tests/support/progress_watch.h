// Watching the progress window while a command runs behind it: one of the window's timers,
// every 5 ms, counts its ticks (the window's timers go on meanwhile) and, the first time the
// modal progress window shows, checks its label and, when asked to, presses Escape on it
// (its Stop).
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <string>
#include <utility>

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

}  // namespace vt::test
