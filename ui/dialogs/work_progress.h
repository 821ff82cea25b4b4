// Long work that keeps the window answering: the progress window (frmProgress) with its Stop
// button, modal, while the window's thread serves its events. Stop, Escape or an exit request
// (which closes every modal window) asks the work to stop; the call returns once the work
// has ended either way, so the caller (and an exit waiting behind it) goes on at once.
#pragma once
#include <atomic>
#include <functional>
#include <string>

class QWidget;

namespace vt::ui {

// What the work tells of its way (done of total; total 0 shows a busy bar) and how it is
// asked to stop.
struct WorkProgress {
  std::atomic<bool> stop{false};
  std::atomic<int> done{0}, total{0};
};

// Runs work on a thread of its own. Work that ends within a moment shows nothing; the
// progress window (caption, label) shows after that. The work looks at `stop` between its
// steps and keeps each step short. An exception of the work is thrown again here. True when
// it was asked to stop before it ended.
bool RunAwayFromWindow(QWidget* owner, const std::string& caption, const std::string& label,
                       const std::function<void(WorkProgress&)>& work);

// Runs step on the window's thread again and again, as many times as fit in about 20 ms
// before the window's events are served, until it returns false (the work is done) or the
// work is asked to stop. The progress window shows at once. True when it was stopped first.
bool RunInSlices(QWidget* owner, const std::string& caption, const std::string& label, WorkProgress& progress,
                 const std::function<bool()>& step);

}  // namespace vt::ui
