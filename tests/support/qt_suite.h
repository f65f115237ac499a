// The one Qt application object (QCoreApplication or QApplication) of a
// GoogleTest suite: made before the first test and ended after the last,
// while Qt's own statics still exist. A suite registers it once:
//   ::testing::AddGlobalTestEnvironment(new QtSuite<QApplication>("gui_tests"));
#pragma once

#include <gtest/gtest.h>

#include <memory>

namespace plinka::test {

template <class Application> class QtSuite : public ::testing::Environment {
public:
  explicit QtSuite(const char* name) : name_(name) {}
  void SetUp() override { app_ = std::make_unique<Application>(argc_, argv_); }
  void TearDown() override { app_.reset(); }

private:
  // Qt keeps argc and argv for the application's life.
  const char* name_;
  int argc_ = 1;
  char* argv_[2] = {const_cast<char*>(name_), nullptr};
  std::unique_ptr<Application> app_;
};

}  // namespace plinka::test
