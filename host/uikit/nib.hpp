// The main nib: a small text file that names the objects to make, the application delegate, the
// view that fills the window, and the outlets to connect.
//
//   # Comments run from '#' to the end of the line; blank lines are ignored.
//   object controller Quorctlr          make an object of a class: alloc, then init as a selector
//   object glview ViewDelegatorGL
//   delegate controller                 the application delegate (exactly once)
//   view glview                         the view that fills the window (exactly once; a UIView)
//   connect controller.delegator = glview   sends setDelegator: to controller with glview
//   connect glview.delegate = controller    sends setDelegate: to glview with controller
//
// Names are letters, digits and '_' (not starting with a digit). The nib makes one object of a
// view class, the one named by 'view'. Only a regular file of at most 1 MiB, with lines of at
// most 1024 bytes and no NUL byte, is read; a UTF-8 byte-order mark at its start is skipped.
// Everything is checked before any object is made: each error is one line "FILE:LINE: message"
// or "FILE: message" (the file name and quoted tokens escaped, tokens cut short) and nothing is
// made. An init that yields nil leaves its object absent; connections to or from it are skipped.
// Objects are made in file order, then the connections are made in file order.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/runtime/runtime.hpp"
#include "host/uikit/UIView.hpp"

namespace host {

struct Nib {
  std::vector<std::pair<std::string, id>> objects;  // in file order; nil for an absent object
  id delegate = nullptr;
  UIView* view = nullptr;
  // The object made under a name, or nil.
  id object(std::string_view name) const;
};

// The objects are retained by the nib's caller (they live as long as the application). False
// with *error set (one line, no newline) when the file is missing or wrong.
bool load_nib(const std::string& path, Nib& out, std::string* error);

// Where the main nib is: beside the executable (the build tree), else in
// <exe dir>/../share/quorvelle (the install tree). Empty, with *error set, when neither has it.
std::string find_main_nib(std::string* error);

}  // namespace host
