// Proxy of a layer: its opaque flag.
#pragma once

#include "platform/wrap.hpp"

namespace qv::CaLayer {

class Proxy : public Wrapper {
public:
  using Wrapper::Wrapper;
  void setOpaque_(bool opaque) const;
  bool isOpaque() const;
};

// Publishes "CALayer.wrap".
void init();

}  // namespace qv::CaLayer
