// The GL view of the shell: a view that hands its layout to a delegate, and its subclass whose
// layer is an OpenGL ES drawable.
#pragma once

#include "host/runtime/runtime.hpp"
#include "host/uikit/UIView.hpp"

namespace qv::shell {

class ViewDelegator : public host::UIView {
public:
  explicit ViewDelegator(host::Class* cls) : host::UIView(cls) {}

  // The delegate is not retained: it outlives the view (the application delegate does).
  host::id delegate() const noexcept { return delegate_; }
  void setDelegate(host::id delegate) noexcept { delegate_ = delegate; }

  // Sends viewLayoutSubviews: with this view to a delegate that has it; nothing else.
  void layoutSubviews();

private:
  host::id delegate_ = nullptr;
};

// Registered with the runtime on first use.
host::Class* ViewDelegator_class();
host::Class* ViewDelegatorGL_class();

}  // namespace qv::shell
