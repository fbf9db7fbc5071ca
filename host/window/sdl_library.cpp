/*
 * Opens the SDL2 shared library at run time and fills one table with the addresses of its
 * functions, which the window code then calls through sdl(). load_sdl must have succeeded before
 * an entry is called, since the entries start out null. The library is not closed again, so the
 * addresses stay good until the process ends.
 */
#include "host/window/sdl_library.hpp"

#include <dlfcn.h>

#include <type_traits>

namespace host::display {

namespace {

// Written by load_sdl alone and without a lock, so loading has to be over before another thread
// reads it.
Sdl g_sdl;

}  // namespace

const Sdl& sdl() { return g_sdl; }

bool load_sdl(std::string& failure) {
  // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
  // keeps SDL's names out of the symbol search of other libraries.
  void* lib = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    // Reading dlerror clears it, so the one result is kept and tested.
    const char* e = dlerror();
    failure = std::string("cannot open a window (SDL2 cannot be loaded: ") + (e ? e : "unknown error") + ")";
    return false;
  }
  bool all = true;
  // Casts each address to its field's own type. The compiler cannot check the string against the
  // field, so the two must be kept in step by hand. One null address turns all false for good.
  auto get = [&](auto& f, const char* name) {
    f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name));
    all = all && f;
  };
  get(g_sdl.SetHint, "SDL_SetHint");
  get(g_sdl.SetHintWithPriority, "SDL_SetHintWithPriority");
  get(g_sdl.InitSubSystem, "SDL_InitSubSystem");
  get(g_sdl.GetError, "SDL_GetError");
  get(g_sdl.ClearError, "SDL_ClearError");
  get(g_sdl.CreateWindow, "SDL_CreateWindow");
  get(g_sdl.DestroyWindow, "SDL_DestroyWindow");
  get(g_sdl.GetWindowSurface, "SDL_GetWindowSurface");
  get(g_sdl.CreateRGBSurfaceWithFormatFrom, "SDL_CreateRGBSurfaceWithFormatFrom");
  get(g_sdl.SetSurfaceBlendMode, "SDL_SetSurfaceBlendMode");
  get(g_sdl.UpperBlit, "SDL_UpperBlit");
  get(g_sdl.UpperBlitScaled, "SDL_UpperBlitScaled");
  get(g_sdl.FreeSurface, "SDL_FreeSurface");
  get(g_sdl.UpdateWindowSurface, "SDL_UpdateWindowSurface");
  get(g_sdl.GetWindowID, "SDL_GetWindowID");
  get(g_sdl.GetWindowFlags, "SDL_GetWindowFlags");
  get(g_sdl.HideWindow, "SDL_HideWindow");
  get(g_sdl.ShowWindow, "SDL_ShowWindow");
  get(g_sdl.SetWindowFullscreen, "SDL_SetWindowFullscreen");
  get(g_sdl.SetWindowIcon, "SDL_SetWindowIcon");
  get(g_sdl.EventState, "SDL_EventState");
  get(g_sdl.PollEvent, "SDL_PollEvent");
  get(g_sdl.WaitEventTimeout, "SDL_WaitEventTimeout");
  get(g_sdl.ConvertPixels, "SDL_ConvertPixels");
  get(g_sdl.GetWindowWMInfo, "SDL_GetWindowWMInfo");
  get(g_sdl.GetCurrentVideoDriver, "SDL_GetCurrentVideoDriver");
  get(g_sdl.GetWindowSize, "SDL_GetWindowSize");
  get(g_sdl.GL_GetCurrentContext, "SDL_GL_GetCurrentContext");
  get(g_sdl.GL_MakeCurrent, "SDL_GL_MakeCurrent");
  get(g_sdl.CreateRenderer, "SDL_CreateRenderer");
  get(g_sdl.DestroyRenderer, "SDL_DestroyRenderer");
  get(g_sdl.GetRendererOutputSize, "SDL_GetRendererOutputSize");
  get(g_sdl.CreateTexture, "SDL_CreateTexture");
  get(g_sdl.DestroyTexture, "SDL_DestroyTexture");
  get(g_sdl.SetTextureBlendMode, "SDL_SetTextureBlendMode");
  get(g_sdl.UpdateTexture, "SDL_UpdateTexture");
  get(g_sdl.RenderCopy, "SDL_RenderCopy");
  get(g_sdl.RenderPresent, "SDL_RenderPresent");
  get(g_sdl.RenderReadPixels, "SDL_RenderReadPixels");
  // Put aside before the one optional lookup, whose failure must not count: display_scale tests
  // that entry for null.
  const bool required = all;
  get(g_sdl.GetWindowSizeInPixels, "SDL_GetWindowSizeInPixels");
  all = required;
  if (!all) failure = "cannot open a window (the SDL2 library lacks a function the host uses)";
  return all;
}

}  // namespace host::display
