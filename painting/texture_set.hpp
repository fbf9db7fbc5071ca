// Painting the whole texture set into its two bitmap contexts, in launching's order.
#pragma once

#include "painting/CgContext.hpp"

namespace qv {

// Flips the 512x256 atlas for top-down drawing, paints both face tiles and the caption into it,
// gives face 4 tile 1, and paints the emblem picture into the 512x512 context.
void paint_texture_set(const CgContext::Ctx& atlas, const CgContext::Ctx& emblem);

}  // namespace qv
