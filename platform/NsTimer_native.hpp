// Native stub of the timer proxy.
#pragma once

#include <memory>
#include <string_view>

#include "platform/NsTimer.hpp"

namespace qv {

std::shared_ptr<NsTimer::Proxy> NSTimer_scheduledTimer5(double interval, const Wrappee& target,
                                                        std::string_view selector, const Wrappee& userInfo,
                                                        bool repeats);

}  // namespace qv
