/*
 * Turns a key press into a window command by searching a constant table whose rows pair a key with
 * the modifiers it accepts. The help rows are a second table that nothing ties to the first, so a
 * changed key needs both edited. Nothing here changes at run time.
 */
#include "host/window/window_keys.hpp"

#include <X11/keysym.h>

#include <array>

namespace host::display {

namespace {

using enum WindowCommand;
using enum WithModifiers;

// Latin-1 keys' X key symbols are their characters.
constexpr std::array<WindowKey, 8> kKeys = {{
    {SDLK_ESCAPE, XK_Escape, Any, Quit},
    {SDLK_q, XK_q, NoneOrCtrl, Quit},
    {SDLK_F11, XK_F11, Any, Fullscreen},
    {SDLK_RETURN, XK_Return, AltOnly, Fullscreen},
    {SDLK_KP_ENTER, XK_KP_Enter, AltOnly, Fullscreen},
    {SDLK_SPACE, XK_space, None, Pause},
    {SDLK_F12, XK_F12, Any, Screenshot},
    {SDLK_m, XK_m, None, MemoryWarning},
}};

constexpr std::array<WindowKeyHelp, 5> kHelp = {{
    {"Escape, q, Ctrl+Q", "quit"},
    {"F11, Alt+Enter", "fullscreen on and off"},
    {"Space", "pause and resume"},
    {"F12",
     "save the frame on screen in the pictures folder\n(XDG_PICTURES_DIR, else $HOME, else the current folder)\n"
     "as quorvelle-YYYYMMDD-HHMMSS-mmm.png"},
    {"m", "memory warning"},
}};

// Shift, Caps Lock and Num Lock are outside this mask, so they never block a key.
constexpr unsigned kCommandModifiers = KMOD_CTRL | KMOD_ALT | KMOD_GUI;

bool allowed(WithModifiers with, unsigned modifiers) {
  const unsigned command = modifiers & kCommandModifiers;
  switch (with) {
    case Any: return true;
    case None: return command == 0;
    // Ctrl+Q leaves 0 once Ctrl is masked off and passes; Ctrl+Alt+Q leaves an Alt bit and fails.
    case NoneOrCtrl: return (command & ~unsigned{KMOD_CTRL}) == 0;
    // Plain Return has command 0 and is refused, and so is Ctrl+Alt+Return.
    case AltOnly: return command != 0 && (command & ~unsigned{KMOD_ALT}) == 0;
  }
  return false;
}

}  // namespace

std::span<const WindowKey> window_keys() { return kKeys; }
std::span<const WindowKeyHelp> window_key_help() { return kHelp; }

std::optional<WindowCommand> command_of(SDL_Keycode key, unsigned modifiers) {
  for (const WindowKey& k : kKeys)
    if (k.key == key && allowed(k.modifiers, modifiers)) return k.command;
  return std::nullopt;
}

}  // namespace host::display
