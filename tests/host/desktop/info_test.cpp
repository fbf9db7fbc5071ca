// --info's report on the real EGL, GL ES, fontconfig and SDL of this machine, each in a child of
// its own so that the display and the video driver it opens stay there.
#include "host/desktop/info.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "painting/caption.hpp"
#include "support/app_support.hpp"
#include "support/support.hpp"

namespace {

// What print_info writes to standard output in a child with the environment changed, and its
// status; the child names the caption's family as the program's shell does.
qvtest::ChildResult info(bool headless, const std::map<std::string, std::string>& env = {}) {
  return qvtest::run_in_child([&] {
    qvtest::apply_env(env);
    host::set_caption_family(qv::kCaptionFont);
    std::exit(host::print_info(headless, stdout));
  });
}

// The value of the line "name: value", or "(missing)".
std::string field(const std::string& out, const std::string& name) {
  const std::size_t at = out.find("\n" + name + ": ");
  if (at == std::string::npos) return "(missing)";
  const std::size_t from = at + name.size() + 3;
  return out.substr(from, out.find('\n', from) - from);
}

}  // namespace

TEST(Info, NamesTheGlEsImplementationAndTheCaptionFontHeadless) {
  auto r = info(true);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("quorvelle ", 0), 0u) << r.out;
  EXPECT_NE(field(r.out, "EGL vendor"), "unknown");
  EXPECT_TRUE(std::regex_match(field(r.out, "EGL version"), std::regex("[0-9]+\\.[0-9]+.*"))) << r.out;
  EXPECT_EQ(field(r.out, "EGL platform"), "surfaceless (EGL_MESA_platform_surfaceless)") << "Mesa offers it here";
  EXPECT_NE(field(r.out, "GL ES vendor"), "unknown");
  EXPECT_NE(field(r.out, "GL ES renderer"), "unknown");
  // The common profile of GL ES 1.x names itself so.
  EXPECT_EQ(field(r.out, "GL ES version").rfind("OpenGL ES-CM 1.", 0), 0u) << r.out;
  const std::size_t list = r.out.find("GL ES extensions:\n    GL_");
  ASSERT_NE(list, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" GL_OES_"), std::string::npos);
  for (std::size_t at = list, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LE(end - at, 80u) << "a line over 80 columns: " << r.out.substr(at, end - at);
  // The caption's family, and the file fontconfig gives for it.
  const std::string font = field(r.out, "Caption font");
  const std::string family(qv::kCaptionFont);
  ASSERT_EQ(font.rfind(family + " -> /", 0), 0u) << r.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(font.substr(family.size() + 4))) << font;
  EXPECT_EQ(field(r.out, "SDL video driver"), "not asked for (--headless)");
}

TEST(Info, NamesTheVideoDriverWhereADisplayIsAndSaysSoWhereNoneIs) {
  auto none = info(false, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  EXPECT_EQ(none.exit_code, 0) << none.err;
  EXPECT_EQ(field(none.out, "SDL video driver"), "none: no display (DISPLAY is not set)") << none.out;
  EXPECT_EQ(field(none.out, "GL ES version").rfind("OpenGL ES-CM 1.", 0), 0u) << "the GL lines need no display";

  const char* d = std::getenv("DISPLAY");
  if (!d || !*d) GTEST_SKIP() << "DISPLAY is not set: run under xvfb-run -a";
  auto x = info(false, {{"SDL_VIDEODRIVER", ""}});
  EXPECT_EQ(x.exit_code, 0) << x.err;
  EXPECT_EQ(field(x.out, "SDL video driver"), "x11") << x.out;
}

TEST(Info, TheProgramsOptionPrintsItAndEndsWithStatusZeroWithoutADisplay) {
  auto r = qvtest::run_quorvelle({"--info"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(field(r.out, "GL ES version").rfind("OpenGL ES-CM 1.", 0), 0u) << r.out;
  EXPECT_EQ(field(r.out, "SDL video driver"), "none: no display (DISPLAY is not set)") << r.out;
  EXPECT_EQ(field(r.out, "Caption font").rfind(std::string(qv::kCaptionFont) + " -> ", 0), 0u)
      << "the family the painting names: " << r.out;
}
