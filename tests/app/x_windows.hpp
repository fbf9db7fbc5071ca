// The top-level X windows of a process, for the tests that look at the program's window from
// outside. Header-only: only test_app links Xlib. Include it after the other headers (Xlib's macros).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <sys/types.h>

#include <vector>

namespace qvtest {

// The children of the root window whose _NET_WM_PID names the process, in stacking order.
inline std::vector<::Window> windows_of(Display* dpy, pid_t pid) {
  const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  std::vector<::Window> ours;
  ::Window root, parent, *children = nullptr;
  unsigned n = 0;
  XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n);
  for (unsigned i = 0; i < n; ++i) {
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success &&
        data && items == 1 && *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid))
      ours.push_back(children[i]);
    if (data) XFree(data);
  }
  if (children) XFree(children);
  return ours;
}

}  // namespace qvtest
