// Long work that keeps the window answering: the progress window (frmProgress) with its Stop
// button, modal, while the window's thread serves its events. Stop, Escape or an exit request
// (which closes every modal window) asks the work to stop; the call returns at once either
// way, so the caller (and an exit waiting behind it) goes on.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace vt::ui {

// What the work tells of its way (done of total; total 0 shows a busy bar) and how it is
// asked to stop.
struct WorkProgress {
  std::atomic<bool> stop{false};
  std::atomic<int> done{0}, total{0};
  // False: the window has no Stop and Escape does nothing (work that the user does not stop
  // once begun); an exit request still closes it.
  bool canStop = true;
};

// Runs work on a thread of its own. Work that ends within a moment shows nothing; the
// progress window (caption, label) shows after that. The work looks at `stop` between its
// steps and keeps each step short; a work that has not ended a moment after it was asked to
// stop (one stuck in a read) is never waited for: it is left to end on its own and what it
// returns is dropped. So the work owns all it touches (it captures by value) and hands its
// result back by its return value. An exception of the work is thrown again here. The
// work's result; nothing when it was asked to stop before it ended (RunAwayFromWindowFor,
// the same for work without a result: true then).
bool RunAwayFromWindowFor(QWidget* owner, const std::string& caption, const std::string& label,
                          std::function<void(WorkProgress&)> work);
template <class T>
std::optional<T> RunAwayFromWindow(QWidget* owner, const std::string& caption, const std::string& label,
                                   std::function<T(WorkProgress&)> work) {
  auto result = std::make_shared<std::optional<T>>();
  if (RunAwayFromWindowFor(owner, caption, label,
                           [result, work = std::move(work)](WorkProgress& progress) { *result = work(progress); }))
    return std::nullopt;
  return std::move(*result);
}

// Runs step on the window's thread again and again, as many times as fit in about 20 ms
// before the window's events are served, until it returns false (the work is done) or the
// work is asked to stop. The progress window shows at once. True when it was stopped first.
bool RunInSlices(QWidget* owner, const std::string& caption, const std::string& label, WorkProgress& progress,
                 const std::function<bool()>& step);

}  // namespace vt::ui
