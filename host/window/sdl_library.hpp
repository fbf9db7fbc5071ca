// SDL2, and the many libraries it brings with it, are loaded when a window is first asked for,
// so that a headless run starts without them. The functions the host calls are kept in one table.
#pragma once

#include <SDL.h>

#include <string>

namespace host::display {

struct Sdl {
  decltype(&::SDL_SetHint) SetHint = nullptr;
  decltype(&::SDL_SetHintWithPriority) SetHintWithPriority = nullptr;
  decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&::SDL_GetError) GetError = nullptr;
  decltype(&::SDL_ClearError) ClearError = nullptr;
  decltype(&::SDL_CreateWindow) CreateWindow = nullptr;
  decltype(&::SDL_DestroyWindow) DestroyWindow = nullptr;
  decltype(&::SDL_GetWindowSurface) GetWindowSurface = nullptr;
  decltype(&::SDL_CreateRGBSurfaceWithFormatFrom) CreateRGBSurfaceWithFormatFrom = nullptr;
  decltype(&::SDL_SetSurfaceBlendMode) SetSurfaceBlendMode = nullptr;
  decltype(&::SDL_UpperBlit) UpperBlit = nullptr;
  decltype(&::SDL_UpperBlitScaled) UpperBlitScaled = nullptr;
  decltype(&::SDL_FreeSurface) FreeSurface = nullptr;
  decltype(&::SDL_UpdateWindowSurface) UpdateWindowSurface = nullptr;
  decltype(&::SDL_GetWindowID) GetWindowID = nullptr;
  decltype(&::SDL_GetWindowFlags) GetWindowFlags = nullptr;
  decltype(&::SDL_HideWindow) HideWindow = nullptr;
  decltype(&::SDL_ShowWindow) ShowWindow = nullptr;
  decltype(&::SDL_SetWindowFullscreen) SetWindowFullscreen = nullptr;
  decltype(&::SDL_SetWindowIcon) SetWindowIcon = nullptr;
  decltype(&::SDL_EventState) EventState = nullptr;
  decltype(&::SDL_PollEvent) PollEvent = nullptr;
  decltype(&::SDL_WaitEventTimeout) WaitEventTimeout = nullptr;
  decltype(&::SDL_ConvertPixels) ConvertPixels = nullptr;
  decltype(&::SDL_GetCurrentVideoDriver) GetCurrentVideoDriver = nullptr;
  decltype(&::SDL_GetWindowSize) GetWindowSize = nullptr;
  decltype(&::SDL_GL_GetCurrentContext) GL_GetCurrentContext = nullptr;
  decltype(&::SDL_GL_MakeCurrent) GL_MakeCurrent = nullptr;
  decltype(&::SDL_CreateRenderer) CreateRenderer = nullptr;
  decltype(&::SDL_DestroyRenderer) DestroyRenderer = nullptr;
  decltype(&::SDL_GetRendererOutputSize) GetRendererOutputSize = nullptr;
  decltype(&::SDL_CreateTexture) CreateTexture = nullptr;
  decltype(&::SDL_DestroyTexture) DestroyTexture = nullptr;
  decltype(&::SDL_SetTextureBlendMode) SetTextureBlendMode = nullptr;
  decltype(&::SDL_UpdateTexture) UpdateTexture = nullptr;
  decltype(&::SDL_RenderCopy) RenderCopy = nullptr;
  decltype(&::SDL_RenderPresent) RenderPresent = nullptr;
  decltype(&::SDL_RenderReadPixels) RenderReadPixels = nullptr;
  // SDL 2.26 and later; without it a window's pixels are its size.
  decltype(&::SDL_GetWindowSizeInPixels) GetWindowSizeInPixels = nullptr;
  void* GetWindowWMInfo = nullptr;  // its types are Xlib's; x11_window.cpp casts it
};

// Loads libSDL2 and fills the table; false with *failure (one line) when it cannot.
bool load_sdl(std::string& failure);

// The table; every window call comes after start_video has loaded it.
const Sdl& sdl();

}  // namespace host::display
