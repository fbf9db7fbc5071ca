// Client-side arrays and drawing from them. GL keeps an array pointer after the call and reads it
// at every draw, so vertex, normal, tex_coord and color accept static buffers only.
#pragma once

#include "graphics/Gl.hpp"
#include "graphics/Raw.hpp"

namespace qv::GlArray {

// glEnableClientState / glDisableClientState of vertex, normal, color, texture_coord or
// point_size; another name raises GLerror("ml_glEnableClientState: invalid array")
// (resp. "ml_glDisableClientState: invalid array").
void enable(Tag array);
void disable(Tag array);

// glVertexPointer(count, GL(kind of b), 0, b): count one, two, three or four.
// Checks, in order: b static, else Invalid_argument("GlArray.vertex : buffer must be static");
// the kind has a GL type, else GLerror("Unknown tag"); the count is a count name, else
// GLerror("ml_glSizeOfValue: invalid size").   GlArray::vertex(Tag::three, vertices);
void vertex(Tag count, const Raw::Buffer& b);
// glTexCoordPointer, checked as vertex ("GlArray.tex_coord : buffer must be static").
void tex_coord(Tag count, const Raw::Buffer& b);
// glColorPointer, checked as vertex ("GlArray.color : buffer must be static").
void color(Tag count, const Raw::Buffer& b);
// glNormalPointer(GL(kind of b), 0, b), with the static check ("GlArray.normal : buffer must be static").
void normal(const Raw::Buffer& b);
// glPointSizePointerOES(GL(kind of b), 0, b). Not checked: the caller passes a static buffer.
void point_size(const Raw::Buffer& b);

// glDrawArrays(GL(mode), first, count).
void draw_arrays(Tag mode, int first, int count);
// glDrawElements(GL(mode), count, GL(kind of indices), indices); the kind gives the index type
// (ubyte or ushort). A count above length(indices) raises Invalid_argument("GlArray.draw_elements")
// before the call, since GL would read past the buffer.
void draw_elements(Tag mode, int count, const Raw::Buffer& indices);

}  // namespace qv::GlArray
