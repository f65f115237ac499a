// Names the calling thread, so that the system's per-thread views (top -H,
// /proc/PID/task/*/comm, a debugger) tell the program's threads apart.
#pragma once

namespace plinka::platform {

// Gives the calling thread `name`, cut to the 15 characters the system keeps.
void nameThisThread(const char* name);

}  // namespace plinka::platform
