// Long work that keeps the window answering: the progress window (frmProgress) with its Stop
// button, modal, while the window's thread serves its events. Stop, Escape or an exit request
// (which closes every modal window) asks the work to stop; the call returns at once either
// way, so the caller (and an exit waiting behind it) goes on.
//
// One rule decides between a stop and the work's end, for every caller: a work that ended
// (or committed its result, see StopGate) before the stop was answered gives its result,
// whatever the window did meanwhile; a stop answered first means nothing the work made is
// kept.
#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/atomic_write.h"

class QWidget;

namespace vt::ui {

// What the work tells of its way (done of total; total 0 shows a busy bar) and how it is
// asked to stop (`stop`, polled between steps). A work that puts something in place (a file
// renamed over another) does so only once Commit() granted it (the writers that take a
// StopGate do this themselves); after that a stop is refused and the caller waits for the
// work's end, which is short from there.
struct WorkProgress : modTools::StopGate {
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
// work's result once it ended (or committed) before a stop was answered, even when the
// window closed after that; nothing when it was stopped first (RunAwayFromWindowFor, the
// same for work without a result: true then). The result of a stopped work goes to `drop`
// on the work's thread when the work ends (to remove the files it made).
bool RunAwayFromWindowFor(QWidget* owner, const std::string& caption, const std::string& label,
                          std::function<void(WorkProgress&)> work);
template <class T>
std::optional<T> RunAwayFromWindow(QWidget* owner, const std::string& caption, const std::string& label,
                                   std::function<T(WorkProgress&)> work, std::function<void(T&)> drop = {}) {
  auto result = std::make_shared<std::optional<T>>();
  if (RunAwayFromWindowFor(owner, caption, label,
                           [result, work = std::move(work), drop = std::move(drop)](WorkProgress& progress) {
                             T made = work(progress);
                             if (progress.Commit())
                               *result = std::move(made);
                             else if (drop)
                               drop(made);
                           }))
    return std::nullopt;
  return std::move(*result);
}

// Runs step on the window's thread again and again, as many times as fit in about 20 ms
// before the window's events are served, until it returns false (the work is done) or the
// work is asked to stop. The progress window shows at once. True when it was stopped first.
bool RunInSlices(QWidget* owner, const std::string& caption, const std::string& label, WorkProgress& progress,
                 const std::function<bool()>& step);

// The same slices without a window of its own and without a stop by the user, for a command
// that keeps the windows as they are (a progress window it shows itself, not modal, stepped
// by the steps): between slices the windows are painted and their timers run, but the user's
// input is dropped, as a modal window drops it (the command holds the ready flag and the rows
// it works on; a click kept for later would land on rows and nodes that moved meanwhile).
// True when an exit request stopped it.
bool RunInSlicesHoldingInput(const std::function<bool()>& step);

// The exit and long work: the runners above are the one place that decides for every long
// command. While one runs, an exit request (a signal, the end of the desktop session, File >
// Exit) does not run the exit in the middle of it: StopLongWorkForExit asks the running
// command to end at its next slice (a sliced runner returns "stopped"; a thread's work is
// asked to stop as its window closes, or runs to its end when it already committed), and
// `then` (the orderly exit, which saves the stores) runs once the outermost runner returned,
// never before. Each slice of a command leaves the stores whole, so that whatever was done
// up to there is what is saved. From the request on, a runner that starts stops at once
// (the command's later passes do not run), until LongWorkMayRun: the exit's own work (the
// save) runs to its end.
// The one way the window's thread waits while a command or its work goes on: serves the
// windows' events, the user's input dropped as RunInSlicesHoldingInput drops it (never kept to
// land later on what moved meanwhile), and counts as long work for as long as it serves, so an
// exit asked for meanwhile never runs inside it (it runs once the outermost long work
// returned). ServeWindowDroppingInput serves once, ServeWindowWhile again and again while `waiting` says so, `waiting`
// being asked before each turn (it does the caller's share of the wait: a look at a thread's end, a step of a bar). A
// caller that can stop looks at LongWorkStoppedForExit() in `waiting`; one whose work must end whole (a restore) waits
// on. `waitForEvents`: each turn waits until at least one event came (a caller waiting for one, not stepping work of
// its own).
void ServeWindowDroppingInput();
void ServeWindowWhile(const std::function<bool()>& waiting, bool waitForEvents = false);
bool LongWorkRunning();
void StopLongWorkForExit(std::function<void()> then);
// A long command that serves the window's events itself (not through a runner), as Open
// Backup does around its restore and the reload after it: an exit asked for meanwhile waits
// for the scope's end, the command running to its end.
class LongWork {
 public:
  LongWork();
  ~LongWork();
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;
};
bool LongWorkStoppedForExit();
void LongWorkMayRun();

}  // namespace vt::ui
