// The psi emblem picture: the outline issued as drawing calls and painted on its ground.
#pragma once

#include "painting/Bzpdata.hpp"
#include "painting/CgContext.hpp"

namespace qv {

inline constexpr Color psi_background_color{0.757, 0.376, 0.227, 1.0};
inline constexpr Color psi_color{0.808, 0.412, 0.259, 1.0};

// The context call for one path element.
void drawit(const CgContext::Ctx& c, const Bzpdata::Element& e);
// Paints the emblem picture into a 512 x 512 context, in its own (unflipped) coordinates.
void draw_psi(const CgContext::Ctx& c);

}  // namespace qv
