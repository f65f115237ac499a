// The terminal front end's end of the run: the key loop sleeps in one poll on
// the keyboard and on a descriptor the end of the run makes readable, so the
// run's end must reach that descriptor, and stay there for every later look.
#include "app/app.h"
#include "cli/terminal_ui.h"
#include "core/window_command_ids.h"

#include <gtest/gtest.h>

#include <poll.h>

#include <memory>
#include <thread>

namespace plinka::test {
namespace {

bool readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(TerminalUiTest, TheEndOfTheRunWakesTheWaitAndLeavesItsDescriptorReadable) {
  auto app = std::make_unique<App>();
  cli::TerminalUi ui(*app);
  ASSERT_GE(ui.runEndedFd(), 0);
  // Another command leaves it be.
  ui.postCommand(WindowCommand::PlayPause, 0);
  EXPECT_FALSE(readable(ui.runEndedFd()));

  std::thread heartbeat([&ui] { ui.postCommand(WindowCommand::EndRun, 0); });
  ui.waitRunEnded();
  heartbeat.join();
  EXPECT_EQ(ui.runEnded.load(), 1u);
  EXPECT_TRUE(readable(ui.runEndedFd()));
  EXPECT_TRUE(readable(ui.runEndedFd())) << "a look does not use it up";
}

}  // namespace
}  // namespace plinka::test
