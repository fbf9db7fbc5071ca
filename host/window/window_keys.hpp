// The window's keys, in one table: what each key does and with which modifiers, its X key symbol
// (to tell a key held down since before the window had the keyboard), and the rows that --help
// and the README show.
#pragma once

#include <SDL.h>

#include <optional>
#include <span>

namespace host::display {

enum class WindowCommand { Quit, Fullscreen, Pause, Screenshot, MemoryWarning };

// Which of Ctrl, Alt and the logo key may be down with the key; Shift is part of the letter.
enum class WithModifiers { Any, None, NoneOrCtrl, AltOnly };

struct WindowKey {
  SDL_Keycode key;
  unsigned long x_keysym;
  WithModifiers modifiers;
  WindowCommand command;
};

// One row of --help's "Keys in the window": the keys as a user presses them, and what they do.
struct WindowKeyHelp {
  const char* keys;
  const char* does;  // lines after the first begin with a newline
};

std::span<const WindowKey> window_keys();
std::span<const WindowKeyHelp> window_key_help();

// The command of a key pressed with those modifiers (SDL's KMOD_* bits), if any.
std::optional<WindowCommand> command_of(SDL_Keycode key, unsigned modifiers);

}  // namespace host::display
