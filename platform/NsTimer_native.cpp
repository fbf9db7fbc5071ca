// The one file of the timer proxy that talks to the platform.
#include "platform/NsTimer_native.hpp"

#include <cstdio>

#include "host/foundation/NSTimer.hpp"
#include "platform/native_objects.hpp"
#include "platform/native_values.hpp"

namespace qv {

std::shared_ptr<NsTimer::Proxy> NSTimer_scheduledTimer5(double interval, const Wrappee& target,
                                                        std::string_view selector, const Wrappee& userInfo,
                                                        bool repeats) {
  host::Object* target_obj = unwrapRawNative(target.container());
  // Checked before anything is scheduled; the flush makes the message appear at once even when
  // output is buffered.
  if (!target_obj) {
    std::fputs("NSTimer_scheduledTimer5: unwrapped target\n", stdout);
    std::fflush(stdout);
    return nullptr;
  }
  host::SEL sel = SEL_val(selector);
  host::Object* info = unwrapRawNative(userInfo.container());
  // The run loop retains the timer, and the timer its target and user info, until it is
  // invalidated, so a repeating timer goes on without its proxy.
  host::NSTimer* timer = host::NSTimer::scheduledTimer(interval, target_obj, sel, info, Bool_val(repeats));
  return native::wrap_as<NsTimer::Proxy>("NSTimer.wrap", timer);
}

}  // namespace qv
