// What every window test needs: the one QApplication of the suite, running
// the event loop until something holds, and clicking a modal dialog's button.
#pragma once

#include "support/qt_loop.h"

#include <atomic>
#include <functional>
#include <memory>

namespace plinka::gui {

using test::processUntil;

// Clicks the button named `button` (its object name) of the modal dialog as
// soon as one is open; the flag tells that it was clicked.
std::shared_ptr<std::atomic<bool>> clickWhenShown(const char* button);

}  // namespace plinka::gui
