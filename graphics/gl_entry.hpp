// The one table of GL entry points that the wrapper calls through. By default it holds the real
// GL ES 1.1 library's functions, and the OES ones from eglGetProcAddress, resolved at first use.
// Tests may overwrite `gl` (a recorder that forwards to real()); the application pays one
// indirect call per GL call for that.
#pragma once

#include <GLES/gl.h>
#include <GLES/glext.h>

#include <cstddef>
#include <optional>

// X(return type, entry name without "gl", argument kinds, (argument types)).
// Argument kinds, one letter per argument, let a recorder print a call: e enum, i int,
// u unsigned, b boolean, f float, p data pointer, o result pointer, v floats as many as the
// preceding parameter name takes, 4 four floats, m 16 floats, n names as many as the first argument.
#define QV_GL_CORE_ENTRIES(X)                                                                                       \
  X(void, Enable, "e", (GLenum))                                                                                    \
  X(void, Disable, "e", (GLenum))                                                                                   \
  X(GLboolean, IsEnabled, "e", (GLenum))                                                                            \
  X(void, Finish, "", ())                                                                                           \
  X(void, Flush, "", ())                                                                                            \
  X(GLenum, GetError, "", ())                                                                                       \
  X(void, GetIntegerv, "eo", (GLenum, GLint*))                                                                      \
  X(void, GetFloatv, "eo", (GLenum, GLfloat*))                                                                      \
  X(const GLubyte*, GetString, "e", (GLenum))                                                                       \
  X(void, DepthFunc, "e", (GLenum))                                                                                 \
  X(void, DepthMask, "b", (GLboolean))                                                                              \
  X(void, DepthRangef, "ff", (GLfloat, GLfloat))                                                                    \
  X(void, ColorMask, "bbbb", (GLboolean, GLboolean, GLboolean, GLboolean))                                          \
  X(void, StencilMask, "u", (GLuint))                                                                               \
  X(void, StencilFunc, "eiu", (GLenum, GLint, GLuint))                                                              \
  X(void, StencilOp, "eee", (GLenum, GLenum, GLenum))                                                               \
  X(void, BlendFunc, "ee", (GLenum, GLenum))                                                                        \
  X(void, AlphaFunc, "ef", (GLenum, GLfloat))                                                                       \
  X(void, LogicOp, "e", (GLenum))                                                                                   \
  X(void, Lightfv, "eev", (GLenum, GLenum, const GLfloat*))                                                         \
  X(void, Materialfv, "eev", (GLenum, GLenum, const GLfloat*))                                                      \
  X(void, LightModelfv, "ev", (GLenum, const GLfloat*))                                                             \
  X(void, LightModelf, "ef", (GLenum, GLfloat))                                                                     \
  X(void, Fogf, "ef", (GLenum, GLfloat))                                                                            \
  X(void, Fogfv, "ev", (GLenum, const GLfloat*))                                                                    \
  X(void, MatrixMode, "e", (GLenum))                                                                                \
  X(void, LoadIdentity, "", ())                                                                                     \
  X(void, Frustumf, "ffffff", (GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat))                               \
  X(void, Orthof, "ffffff", (GLfloat, GLfloat, GLfloat, GLfloat, GLfloat, GLfloat))                                 \
  X(void, Rotatef, "ffff", (GLfloat, GLfloat, GLfloat, GLfloat))                                                    \
  X(void, Scalef, "fff", (GLfloat, GLfloat, GLfloat))                                                               \
  X(void, Translatef, "fff", (GLfloat, GLfloat, GLfloat))                                                           \
  X(void, PushMatrix, "", ())                                                                                       \
  X(void, PopMatrix, "", ())                                                                                        \
  X(void, LoadMatrixf, "m", (const GLfloat*))                                                                       \
  X(void, MultMatrixf, "m", (const GLfloat*))                                                                       \
  X(void, ClipPlanef, "e4", (GLenum, const GLfloat*))                                                               \
  X(void, Hint, "ee", (GLenum, GLenum))                                                                             \
  X(void, Scissor, "iiii", (GLint, GLint, GLsizei, GLsizei))                                                        \
  X(void, PixelStorei, "ei", (GLenum, GLint))                                                                       \
  X(void, ReadPixels, "iiiieeo", (GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, void*))                           \
  X(void, Clear, "e", (GLbitfield))                                                                                 \
  X(void, ClearColor, "ffff", (GLfloat, GLfloat, GLfloat, GLfloat))                                                 \
  X(void, ClearDepthf, "f", (GLfloat))                                                                              \
  X(void, ClearStencil, "i", (GLint))                                                                               \
  X(void, GenTextures, "io", (GLsizei, GLuint*))                                                                    \
  X(void, DeleteTextures, "in", (GLsizei, const GLuint*))                                                           \
  X(void, BindTexture, "eu", (GLenum, GLuint))                                                                      \
  X(void, TexParameteri, "eee", (GLenum, GLenum, GLint))                                                            \
  X(void, TexEnvi, "eee", (GLenum, GLenum, GLint))                                                                  \
  X(void, TexEnvfv, "eev", (GLenum, GLenum, const GLfloat*))                                                        \
  X(void, TexImage2D, "eieiiieep", (GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*))    \
  X(void, TexSubImage2D, "eiiiiieep", (GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*)) \
  X(void, CompressedTexImage2D, "eieiiiip", (GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*)) \
  X(void, Viewport, "iiii", (GLint, GLint, GLsizei, GLsizei))                                                       \
  X(void, ShadeModel, "e", (GLenum))                                                                                \
  X(void, PolygonOffset, "ff", (GLfloat, GLfloat))                                                                  \
  X(void, PointSize, "f", (GLfloat))                                                                                \
  X(void, LineWidth, "f", (GLfloat))                                                                                \
  X(void, FrontFace, "e", (GLenum))                                                                                 \
  X(void, CullFace, "e", (GLenum))                                                                                  \
  X(void, Color4f, "ffff", (GLfloat, GLfloat, GLfloat, GLfloat))                                                    \
  X(void, Normal3f, "fff", (GLfloat, GLfloat, GLfloat))                                                             \
  X(void, EnableClientState, "e", (GLenum))                                                                         \
  X(void, DisableClientState, "e", (GLenum))                                                                        \
  X(void, VertexPointer, "ieip", (GLint, GLenum, GLsizei, const void*))                                             \
  X(void, NormalPointer, "eip", (GLenum, GLsizei, const void*))                                                     \
  X(void, TexCoordPointer, "ieip", (GLint, GLenum, GLsizei, const void*))                                           \
  X(void, ColorPointer, "ieip", (GLint, GLenum, GLsizei, const void*))                                              \
  X(void, DrawArrays, "eii", (GLenum, GLint, GLsizei))                                                              \
  X(void, DrawElements, "eiep", (GLenum, GLsizei, GLenum, const void*))

// The OES entry points: not exported by libGLESv1_CM, so they come from eglGetProcAddress.
#define QV_GL_OES_ENTRIES(X)                                                         \
  X(void, PointSizePointerOES, "eip", (GLenum, GLsizei, const void*))                \
  X(void, GenerateMipmapOES, "e", (GLenum))                                          \
  X(void, GenFramebuffersOES, "io", (GLsizei, GLuint*))                              \
  X(void, GenRenderbuffersOES, "io", (GLsizei, GLuint*))                             \
  X(void, DeleteFramebuffersOES, "in", (GLsizei, const GLuint*))                     \
  X(void, DeleteRenderbuffersOES, "in", (GLsizei, const GLuint*))                    \
  X(void, BindFramebufferOES, "eu", (GLenum, GLuint))                                \
  X(void, BindRenderbufferOES, "eu", (GLenum, GLuint))                               \
  X(void, RenderbufferStorageOES, "eeii", (GLenum, GLenum, GLsizei, GLsizei))        \
  X(void, GetRenderbufferParameterivOES, "eeo", (GLenum, GLenum, GLint*))            \
  X(void, FramebufferRenderbufferOES, "eeeu", (GLenum, GLenum, GLenum, GLuint))      \
  X(void, FramebufferTexture2DOES, "eeeui", (GLenum, GLenum, GLenum, GLuint, GLint)) \
  X(GLenum, CheckFramebufferStatusOES, "e", (GLenum))                                \
  X(GLboolean, IsFramebufferOES, "u", (GLuint))                                      \
  X(GLboolean, IsRenderbufferOES, "u", (GLuint))                                     \
  X(void, GetFramebufferAttachmentParameterivOES, "eeeo", (GLenum, GLenum, GLenum, GLint*))

#define QV_GL_ENTRIES(X) QV_GL_CORE_ENTRIES(X) QV_GL_OES_ENTRIES(X)

namespace qv::gl_entry {

struct Table {
// NOLINTNEXTLINE(bugprone-macro-parentheses): a result type and a parameter list cannot be parenthesised
#define QV_GL_MEMBER(ret, name, kinds, params) ret(*name) params;
  QV_GL_ENTRIES(QV_GL_MEMBER)
#undef QV_GL_MEMBER
};

// One value per entry point, in table order.
enum class Entry : int {
#define QV_GL_ENUMERATOR(ret, name, kinds, params) name,
  QV_GL_ENTRIES(QV_GL_ENUMERATOR)
#undef QV_GL_ENUMERATOR
};
inline constexpr std::size_t kEntryCount = static_cast<std::size_t>(Entry::GetFramebufferAttachmentParameterivOES) + 1;

// The table every wrapper operation calls through.
extern Table gl;

// The real entry points (OES ones resolved at their first call). Never changed by tests.
const Table& real();

// "glBindTexture" ... and the argument kinds of the entry point, as in the list above.
const char* entry_name(Entry e) noexcept;
const char* entry_kinds(Entry e) noexcept;

// What the wrapper remembers for the process: whether GL has "GL_OES_texture_npot", unknown
// until GlTex.check_pow2 first asks. Kept here, beside the table it is asked through.
extern std::optional<bool> texture_npot;

// Forgets what the wrapper remembers, so that a test can ask again under another extension string.
void forget_remembered();

}  // namespace qv::gl_entry
