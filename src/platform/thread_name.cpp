#include "platform/thread_name.h"

#include <pthread.h>

#include <cstring>

namespace plinka::platform {

void nameThisThread(const char* name) {
  // The kernel keeps 15 characters and the end; a longer name is refused
  // whole, so it is cut here.
  char cut[16] = {};
  std::strncpy(cut, name, sizeof cut - 1);
  pthread_setname_np(pthread_self(), cut);
}

}  // namespace plinka::platform
