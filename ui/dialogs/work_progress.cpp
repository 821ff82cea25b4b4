#include "ui/dialogs/work_progress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <exception>
#include <future>
#include <thread>

#include "base/away_threads.h"
#include "ui/dialogs/frm_progress.h"

namespace vt::ui {

namespace {

// The runners and long commands that run now (they nest: a command's window may run one of
// its own), whether an exit asked them to stop, and the exit that waits for the outermost one
// to return.
int gLongWork = 0;
bool gStopForExit = false;
std::function<void()> gAfterLongWork;

// Drops the user's input to every window for its scope, as a modal window drops the input
// to the windows below it: kept for later it would land on what moved meanwhile. A modal
// window that opens meanwhile (a box one of the window's timers shows) takes its input as
// usual; Qt keeps it from the windows below.
class InputDrop : public QObject {
 public:
  InputDrop() : modal_(QApplication::activeModalWidget()) { QCoreApplication::instance()->installEventFilter(this); }
  ~InputDrop() override { QCoreApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    return IsInput(event->type()) && QApplication::activeModalWidget() == modal_;
  }

 private:
  static bool IsInput(QEvent::Type type) {
    switch (type) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::InputMethod:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::TabletRelease:
      case QEvent::NativeGesture:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop: return true;
      default: return false;
    }
  }
  QWidget* modal_;
};

// The modal progress window; `tick` runs every `ms` while it is open, and the window closes
// when it returns false (the work is done). True when it was closed before (Stop, Escape,
// an exit request): whether that stops the work is the caller's to decide.
bool ShowProgress(QWidget* owner, const std::string& caption, const std::string& label, WorkProgress& progress, int ms,
                  const std::function<bool()>& tick) {
  if (gStopForExit) return true;
  frmProgress window(owner);
  window.SetCaption(caption);
  window.SetLabel(label);
  if (progress.canStop) window.ShowStop();
  window.setWindowModality(Qt::ApplicationModal);
  window.ProgressBar1()->setRange(0, 0);
  QTimer timer;
  bool done = false;
  QObject::connect(&timer, &QTimer::timeout, &window, [&] {
    if (done || !window.isVisible()) return;
    if (gStopForExit) {
      window.reject();  // as if closed by the exit: the caller stops the work
      return;
    }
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
  return !done;
}

}  // namespace

bool RunAwayFromWindowFor(QWidget* owner, const std::string& caption, const std::string& label,
                          std::function<void(WorkProgress&)> work) {
  // Everything the thread touches is its own, so that it may outlive this call.
  struct Run {
    WorkProgress progress;
    std::promise<void> ended;
    std::exception_ptr failure;
    std::function<void(WorkProgress&)> work;
  };
  LongWork running;
  auto run = std::make_shared<Run>();
  run->work = std::move(work);
  std::future<void> end = run->ended.get_future();
  // Nobody joins the thread: its end is told by `ended`, and one left to end on its own is
  // waited for by the process's end (base/away_threads.h).
  vt::StartAwayThread("vt-work", [run] {
    try {
      run->work(run->progress);
      // The end is the commit of a work that put nothing in place itself: a stop answered
      // before it drops the result, one that comes after it is refused.
      (void)run->progress.Commit();
    } catch (...) {
      run->failure = std::current_exception();
    }
    run->work = nullptr;  // what it held goes with the work, not with the last owner
    run->ended.set_value();
  });
  auto ended = [&end](std::chrono::milliseconds wait) { return end.wait_for(wait) == std::future_status::ready; };
  if (!ended(std::chrono::milliseconds(50)) &&
      ShowProgress(owner, caption, label, run->progress, 50, [&] { return !ended(std::chrono::milliseconds(0)); }) &&
      !run->progress.Stop()) {
    // The window closed after the work had committed (or ended): the stop is refused and the
    // work's result stands; what follows a commit is short.
    end.wait();
  }
  // A work asked to stop gets a moment to end; one that does not (stuck in a read of a file
  // that never answers) is left to end on its own, and the window goes on.
  if (!ended(std::chrono::milliseconds(50))) return true;
  if (run->failure) std::rethrow_exception(run->failure);
  return !run->progress.Committed();
}

namespace {
// One slice: step as many times as fit in about 20 ms; false once it returned false.
bool Slice(const std::function<bool()>& step) {
  QElapsedTimer slice;
  slice.start();
  bool more = true;
  do {
    more = step();
  } while (more && slice.elapsed() < 20);
  return more;
}
}  // namespace

bool RunInSlices(QWidget* owner, const std::string& caption, const std::string& label, WorkProgress& progress,
                 const std::function<bool()>& step) {
  LongWork running;
  bool more = true;
  const bool stopped = ShowProgress(owner, caption, label, progress, 0, [&] { return more = Slice(step); });
  if (stopped && more) (void)progress.Stop();
  return stopped && more;
}

void ServeWindowDroppingInput() {
  LongWork serving;
  InputDrop dropped;
  QApplication::processEvents();
}

void ServeWindowWhile(const std::function<bool()>& waiting, bool waitForEvents) {
  LongWork serving;
  InputDrop dropped;
  while (waiting()) QApplication::processEvents(waitForEvents ? QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
}

bool RunInSlicesHoldingInput(const std::function<bool()>& step) {
  LongWork running;
  InputDrop dropped;
  while (!gStopForExit) {
    if (!Slice(step)) return false;
    QApplication::processEvents();
  }
  return true;
}

LongWork::LongWork() { ++gLongWork; }

LongWork::~LongWork() {
  if (--gLongWork > 0 || !gAfterLongWork) return;
  auto then = std::move(gAfterLongWork);
  gAfterLongWork = nullptr;
  then();
}

bool LongWorkRunning() { return gLongWork > 0; }

void StopLongWorkForExit(std::function<void()> then) {
  gStopForExit = true;
  if (gLongWork > 0) {
    gAfterLongWork = std::move(then);
  } else if (then) {
    then();
  }
}

bool LongWorkStoppedForExit() { return gStopForExit; }

void LongWorkMayRun() { gStopForExit = false; }

}  // namespace vt::ui
