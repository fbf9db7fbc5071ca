// The views' own GL calls, made straight to GL as a program without the system's layers would
// make them: one place for every baseline, so that none drifts from what the views draw.
#pragma once

#include <GLES/gl.h>

#include <cstddef>

namespace qvbench {

// A texture of that size with a fixed pattern, clamped and linearly filtered, as the views'
// textures are set up.
void upload_texture(GLuint texture, int width, int height);

// The views' perspective for a frame of that size in pixels; leaves the modelview matrix current.
void perspective(double width, double height);

// Light 0 as both views set it (a spot light), with the scene's specular parts and material.
void spot_light(GLfloat light_specular, const GLfloat* colour, GLfloat material_specular, GLfloat shininess);

// The weekday's icosahedron: its three arrays enabled, its 60 indices drawn, the arrays disabled.
void draw_icosahedron(const void* vertices, const void* normals, const void* tex_coords, const void* indices);

// The weekend's clear and its emblem square (textured, unlit) for a frame of that size in pixels;
// leaves lighting on, texturing off.
void draw_weekend_square(float width, float height);

// The weekend's teapot at that spin: depth cleared, placed, each strip drawn (strips holds each
// strip's vertex count followed by its indices, length ushorts in all), the arrays disabled.
void draw_teapot(GLfloat spin, const void* vertices, const void* normals, const GLushort* strips, std::size_t length);

}  // namespace qvbench
