// Waits of a test on a window for what the display does: the event loop runs (the test's
// window served, not polled) until the event it waits for came, never a number of turns or a
// time that a busy machine outlasts. Each is bounded only against a hang.
#pragma once
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <functional>

#include "tests/support/time_limits.h"

namespace vt::test {

// Takes every event the display had sent before the call (a round trip to it) and serves it:
// input a person or a tool gave the display earlier has reached the window's handlers once
// this returned. Offscreen there is no display: what was posted is served.
inline void TakeWhatTheDisplaySent() { QGuiApplication::sync(); }

// Runs the event loop until `window` is shown on the display, mapped by its window manager and
// exposed (drawn on the screen), and its place there is known (what the display sent
// meanwhile taken): only then do its widgets' places on the screen hold. False when that
// did not happen within `limit`.
inline bool WaitUntilExposed(QWidget& window, std::chrono::milliseconds limit = kHangLimit) {
  window.show();
  QWindow* handle = window.windowHandle();
  if (!handle) return false;
  if (!handle->isExposed()) {
    QEventLoop loop;
    struct Exposed : QObject {
      QEventLoop* loop;
      QWindow* handle;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose)
          QTimer::singleShot(0, loop, [this] {
            if (handle->isExposed()) loop->quit();
          });
        return false;
      }
    } exposed;
    exposed.loop = &loop;
    exposed.handle = handle;
    handle->installEventFilter(&exposed);
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
    handle->removeEventFilter(&exposed);
    if (!handle->isExposed()) return false;
  }
  TakeWhatTheDisplaySent();
  return true;
}

// Runs the event loop, as the client's own serves its windows, until `cond` holds: looked at
// every 10 ms of the loop's timers and whenever `meanwhile` (called as often) may have
// changed it; widgets a window replaced go as they would in the client's loop. The
// condition's last value: false only when `limit` (a hang) passed first.
template <class F>
bool ServeUntil(F&& cond, std::chrono::milliseconds limit = kHangLimit, const std::function<void()>& meanwhile = {}) {
  if (cond()) return true;
  QEventLoop loop;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (cond()) return loop.quit();
    if (meanwhile) meanwhile();
  });
  look.start(10);
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  loop.exec();
  return cond();
}

}  // namespace vt::test
