// What SDL gives the desktop host on the desktop, given by the page in the browser build: the
// name is typed into the page's own input (WebHost), so no text input is started here, and the
// clipboard is the page's.
#include <emscripten/emscripten.h>
#include <errno.h>
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include "hosts/desktop/host/SdlTextInput.h"

extern "C" void lumetide_copy_text(const char* text);

namespace desktop {

void setSdlTextInput(bool, engine::Rect, const engine::Director&) {}

bool setSdlClipboardText(const std::string& text) {
  lumetide_copy_text(text.c_str());
  return true;
}

}  // namespace desktop

// A page starts no programs: the desktop host's launcher (which WebHost never asks) finds the
// C library's spawn refused, as on a system without the program.
extern "C" int posix_spawnp(pid_t*, const char*, const posix_spawn_file_actions_t*,
                            const posix_spawnattr_t*, char* const[], char* const[]) {
  return ENOSYS;
}

// This C library has getentropy (the browser's crypto.getRandomValues) but not getrandom, which
// the desktop's device id is made with.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < length) {
    const size_t chunk = length - done < 256 ? length - done : 256;  // getentropy's limit
    if (getentropy(out + done, chunk) != 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += chunk;
  }
  return static_cast<ssize_t>(done);
}
