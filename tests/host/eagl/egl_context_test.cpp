/*
 * Makes a headless context current, reads the GL version string, which needs a current context,
 * and expects OpenGL ES-CM 1.1 in it.
 */
#include "host/eagl/egl_context.hpp"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <string>

TEST(HeadlessContext, GivesACurrentGlEs11Context) {
  std::string error;
  auto ctx = host::egl::HeadlessContext::create(1, &error);
  ASSERT_NE(ctx, nullptr) << error;
  ASSERT_TRUE(ctx->make_current());
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  EXPECT_NE(std::string(version).find("OpenGL ES-CM 1.1"), std::string::npos) << version;
  host::egl::HeadlessContext::release_current();
}
