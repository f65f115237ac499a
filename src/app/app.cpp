#include "app/app.h"

#include "app/settings_file.h"
#include "desk/status_texts.h"
#include "platform/memory.h"

namespace plinka {

App::App() {
  // A player runs all day: its memory arenas must not multiply meanwhile.
  platform::limitMemoryArenas();
  status.changed = [this] { refreshStatus(*this); };
  hooks.saveSettings = [this] { saveSettings(*this); };
}

}  // namespace plinka
