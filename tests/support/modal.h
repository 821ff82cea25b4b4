// Answering modal windows in tests: a timer of the event loop looks for the modal window of
// the given class every 20 ms and runs the action on it once it shows.
#pragma once
#include <QApplication>
#include <QTimer>
#include <functional>

namespace vt::test {

template <class T>
void WhenModal(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* w = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!w || !w->isVisible()) return;
    timer->stop();
    timer->deleteLater();
    act(w);
  });
  timer->start();
}

}  // namespace vt::test
