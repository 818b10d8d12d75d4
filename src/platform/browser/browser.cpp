#include "platform/browser/browser.h"

#include <SDL.h>

namespace quillo {

void SdlBrowser::open_url(const std::string& url) {
  // Only web pages leave the app; anything else could start a local program.
  if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
    SDL_Log("browser: refused to open %s (not a web address)", url.c_str());
    return;
  }
  if (SDL_OpenURL(url.c_str()) != 0) SDL_Log("browser: could not open %s: %s", url.c_str(), SDL_GetError());
}

}  // namespace quillo
