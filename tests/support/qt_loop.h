// Running Qt's event loop until something holds, for the tests and
// benchmarks that run one. Header-only, so that the suites and programs
// without Qt need not link it.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include <functional>

namespace plinka::test {

// Runs the event loop until `done` holds or `limitMs` have passed; false on
// the time limit. `flags` WaitForMoreEvents sleeps between events instead of
// turning round, for a measurement that must not spend the CPU it measures.
inline bool processUntil(const std::function<bool()>& done, int limitMs = 5000,
                         QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs)
      return false;
    QCoreApplication::processEvents(flags, 10);
  }
  return true;
}

}  // namespace plinka::test
