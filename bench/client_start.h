// The main window's start as the client makes it (app/client/main.cpp), in a bench's own
// process on the data folder gDataPath names: the window installed, the stores read, the
// panes filled and the window shown (1200 by 800 on the environment's platform), gReady
// set and its first events served. What each part took comes back, on the calling thread's
// CPU clock and on the wall clock.
#pragma once
#include <QApplication>
#include <chrono>

#include "base/globals.h"
#include "bench/measure.h"
#include "core/document.h"
#include "models/main_window.h"
#include "ui/frame/frm_main.h"

namespace bench {

struct StartTimes {
  double readCpuMs = 0, readWallMs = 0;  // the stores read
  double showCpuMs = 0, showWallMs = 0;  // the panes filled and the window shown
};

inline StartTimes StartMainWindow(vt::ui::frmMain& window) {
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  vt::SetMainWindow(&window);
  const double c0 = ThreadMs();
  const auto t0 = Clock::now();
  vt::InitDocument(window);
  const double c1 = ThreadMs();
  const auto t1 = Clock::now();
  window.DoResize();
  window.DoRedraw();
  window.resize(1200, 800);
  window.show();
  gReady = 1;
  QApplication::processEvents();
  const double c2 = ThreadMs();
  const auto t2 = Clock::now();
  return StartTimes{c1 - c0, ms(t0, t1), c2 - c1, ms(t1, t2)};
}

}  // namespace bench
