/*
 * Hands the scheduling request unchanged to the native stub and publishes the factory under the
 * name that stub uses to wrap the new timer.
 */
#include "platform/NsTimer.hpp"

#include "platform/NsTimer_native.hpp"
#include "platform/native_objects.hpp"

namespace qv::NsTimer {

std::shared_ptr<Proxy> scheduledTimerWithTimeInterval_target_selector_userInfo_repeats_(
    double interval, const Wrappee& target, std::string_view selector, const Wrappee& userInfo, bool repeats) {
  return NSTimer_scheduledTimer5(interval, target, selector, userInfo, repeats);
}

void init() { Named::publish("NSTimer.wrap", native::factory_of<Proxy>()); }

}  // namespace qv::NsTimer
