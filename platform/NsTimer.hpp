// Proxy of a timer, and scheduling a repeating or one-shot timer on the main run loop.
#pragma once

#include <memory>
#include <string_view>

#include "platform/wrap.hpp"

namespace qv::NsTimer {

class Proxy : public Wrapper {
public:
  using Wrapper::Wrapper;
};

// The platform calls the target's container with the selector (apostrophes for colons, so
// "drawView'" is drawView:) every interval seconds; the user info's container (nil for the null
// wrappee) rides along. The empty value, and a line on standard output, when the target has no
// platform object.
std::shared_ptr<Proxy> scheduledTimerWithTimeInterval_target_selector_userInfo_repeats_(
    double interval, const Wrappee& target, std::string_view selector, const Wrappee& userInfo, bool repeats);

// Publishes "NSTimer.wrap".
void init();

}  // namespace qv::NsTimer
