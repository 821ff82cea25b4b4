#include "ui/dialogs/work_progress.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>
#include <chrono>
#include <exception>
#include <future>
#include <thread>

#include "ui/dialogs/frm_progress.h"

namespace vt::ui {

namespace {

// The modal progress window; `tick` runs every `ms` while it is open, and the window closes
// when it returns false (the work is done). True when it was closed before (Stop, Escape,
// an exit request).
bool ShowProgress(QWidget* owner, const std::string& caption, const std::string& label, WorkProgress& progress, int ms,
                  const std::function<bool()>& tick) {
  frmProgress window(owner);
  window.SetCaption(caption);
  window.SetLabel(label);
  window.ShowStop();
  window.setWindowModality(Qt::ApplicationModal);
  window.ProgressBar1()->setRange(0, 0);
  QTimer timer;
  bool done = false;
  QObject::connect(&timer, &QTimer::timeout, &window, [&] {
    if (done || !window.isVisible()) return;
    done = !tick();
    if (const int total = progress.total.load(); total > 0) {
      if (window.Max() != total) window.SetMax(total);
      window.SetValue(progress.done.load());
    }
    if (done) window.accept();
  });
  timer.start(ms);
  window.exec();
  timer.stop();
  if (!done) progress.stop.store(true);
  return !done;
}

}  // namespace

bool RunAwayFromWindow(QWidget* owner, const std::string& caption, const std::string& label,
                       const std::function<void(WorkProgress&)>& work) {
  WorkProgress progress;
  std::promise<void> ended;
  std::future<void> end = ended.get_future();
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work(progress);
    } catch (...) {
      failure = std::current_exception();
    }
    ended.set_value();
  });
  if (end.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    (void)ShowProgress(owner, caption, label, progress, 50,
                       [&] { return end.wait_for(std::chrono::seconds(0)) != std::future_status::ready; });
  // The work's steps are short, so this wait is too.
  worker.join();
  if (failure) std::rethrow_exception(failure);
  return progress.stop.load();
}

bool RunInSlices(QWidget* owner, const std::string& caption, const std::string& label, WorkProgress& progress,
                 const std::function<bool()>& step) {
  bool more = true;
  const bool stopped = ShowProgress(owner, caption, label, progress, 0, [&] {
    QElapsedTimer slice;
    slice.start();
    while (more && slice.elapsed() < 20) more = step();
    return more;
  });
  return stopped && more;
}

}  // namespace vt::ui
