#include "gui/qt_test_env.h"

#include "support/qt_suite.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace plinka::gui {

[[maybe_unused]] ::testing::Environment* const qtSuite =
    ::testing::AddGlobalTestEnvironment(new test::QtSuite<QApplication>("gui_tests"));

std::shared_ptr<std::atomic<bool>> clickWhenShown(const char* button) {
  auto clicked = std::make_shared<std::atomic<bool>>(false);
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, timer, [timer, button, clicked] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
      return;
    if (auto* found = modal->findChild<QPushButton*>(button)) {
      timer->stop();
      timer->deleteLater();
      clicked->store(true);
      found->click();
    }
  });
  timer->start(20);
  return clicked;
}

}  // namespace plinka::gui
