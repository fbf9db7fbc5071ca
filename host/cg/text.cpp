// Text: fonts found through fontconfig, glyph outlines from FreeType, Mac Roman bytes.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "host/base/ending.hpp"
#include "host/base/thread.hpp"
#include "host/cg/internal.hpp"

namespace host::cg {

namespace {

// The upper half of Mac Roman; the lower half is ASCII.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

}  // namespace

char32_t macroman_to_unicode(unsigned char byte) {
  return byte < 0x80 ? char32_t(byte) : char32_t(kMacRomanHigh[byte - 0x80]);
}

namespace detail {

// A glyph's outline in font units, closed contours, and its advance.
struct Glyph {
  Path path;
  double advance = 0;
};

struct Font {
  FT_Face face = nullptr;
  double units_per_em = 1000;
  std::array<CGGlyph, 256> macroman{};
  std::unordered_map<CGGlyph, Glyph> glyphs;

  const Glyph& glyph(CGGlyph id);
};

namespace {

struct Decomposer {
  Path* path;
  bool open = false;
};

Vec vec(const FT_Vector* v) { return {double(v->x), double(v->y)}; }

int on_move(const FT_Vector* to, void* user) {
  auto& d = *static_cast<Decomposer*>(user);
  if (d.open) d.path->close();
  d.path->move(vec(to));
  d.open = true;
  return 0;
}
int on_line(const FT_Vector* to, void* user) {
  static_cast<Decomposer*>(user)->path->line(vec(to));
  return 0;
}
int on_conic(const FT_Vector* control, const FT_Vector* to, void* user) {
  static_cast<Decomposer*>(user)->path->quad(vec(control), vec(to));
  return 0;
}
int on_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<Decomposer*>(user)->path->cubic(vec(c1), vec(c2), vec(to));
  return 0;
}

}  // namespace

const Glyph& Font::glyph(CGGlyph id) {
  auto it = glyphs.find(id);
  if (it != glyphs.end()) return it->second;
  Glyph g;
  if (FT_Load_Glyph(face, id, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) == 0) {
    g.advance = double(face->glyph->advance.x);
    if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
      FT_Outline_Funcs funcs{on_move, on_line, on_conic, on_cubic, 0, 0};
      Decomposer d{&g.path};
      FT_Outline_Decompose(&face->glyph->outline, &funcs, &d);
      if (d.open) g.path.close();
    }
  }
  return glyphs.emplace(id, std::move(g)).first->second;
}

namespace {

std::shared_ptr<Font> open_font(const std::string& file, int index) {
  static std::map<std::pair<std::string, int>, std::shared_ptr<Font>> faces;
  auto key = std::make_pair(file, index);
  if (auto it = faces.find(key); it != faces.end()) return it->second;
  std::shared_ptr<Font> font;
  FT_Face face = nullptr;
  if (library() && FT_New_Face(library(), file.c_str(), index, &face) == 0) {
    if (FT_IS_SCALABLE(face) && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
      font = std::make_shared<Font>();
      font->face = face;
      font->units_per_em = face->units_per_EM ? face->units_per_EM : 1000;
      for (std::size_t b = 0; b < 256; ++b)
        font->macroman[b] = CGGlyph(FT_Get_Char_Index(face, macroman_to_unicode(static_cast<unsigned char>(b))));
    } else {
      FT_Done_Face(face);
    }
  }
  faces.emplace(key, font);
  return font;
}

// fontconfig's configuration, read ahead on a thread of its own by prepare_fonts. Never
// destroyed: a configuration that never ends loading keeps its thread past the end of the run.
struct FontConfigLoad {
  std::mutex m;
  std::condition_variable loaded_cv;
  bool started = false, loaded = false;
};
FontConfigLoad& font_config_load() {
  static auto* load = new FontConfigLoad;
  return *load;
}

// Which configuration fontconfig reads, as the user would name it.
std::string font_config_name() {
  if (const char* file = std::getenv("FONTCONFIG_FILE"); file && *file) return std::string("FONTCONFIG_FILE=") + file;
  const char* dir = std::getenv("FONTCONFIG_PATH");
  return std::string(dir && *dir ? dir : "/etc/fonts") + "/fonts.conf";
}

// Before the first lookup: the configuration is loaded, here when no thread could load it. One
// that does not load in time (a file that never ends, a folder that never answers) ends the run,
// at its deadline.
void wait_for_font_config() {
  static bool ready = false;
  if (ready) return;
  const ending::Deadline deadline(ending::kLoadSeconds,
                                  "quorvelle: the font configuration (" + font_config_name() + ") was not loaded in " +
                                      ending::shown_seconds(ending::kLoadSeconds),
                                  1);
  FontConfigLoad& load = font_config_load();
  std::unique_lock<std::mutex> lock(load.m);
  if (!load.started) {
    lock.unlock();
    FcInit();
  } else {
    load.loaded_cv.wait(lock, [&] { return load.loaded; });
  }
  ready = true;
}

// The file and face fontconfig matches for the family; an empty file when nothing matches.
std::pair<std::string, int> match_font(const std::string& family) {
  wait_for_font_config();
  std::pair<std::string, int> found{"", 0};
  if (FcPattern* pat = FcPatternCreate()) {
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pat, &result)) {
      FcChar8* file = nullptr;
      if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        found.first = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(match, FC_INDEX, 0, &found.second);
      }
      FcPatternDestroy(match);
    }
    FcPatternDestroy(pat);
  }
  return found;
}

// The family through fontconfig; its best match stands in for a family that is not installed.
std::shared_ptr<Font> find_font(const std::string& family) {
  static std::map<std::string, std::shared_ptr<Font>> families;
  if (auto it = families.find(family); it != families.end()) return it->second;
  std::shared_ptr<Font> font;
  if (const auto [file, index] = match_font(family); !file.empty()) font = open_font(file, index);
  families.emplace(family, font);
  return font;
}

// A glyph's outline through the matrix into out.
void append_glyph(const Glyph& g, const Affine& m, Path& out) {
  std::size_t p = 0;
  for (Verb v : g.path.verbs) {
    switch (v) {
      case Verb::move: out.move(m.apply(g.path.pts[p++])); break;
      case Verb::line: out.line(m.apply(g.path.pts[p++])); break;
      case Verb::quad:
        out.quad(m.apply(g.path.pts[p]), m.apply(g.path.pts[p + 1]));
        p += 2;
        break;
      case Verb::cubic:
        out.cubic(m.apply(g.path.pts[p]), m.apply(g.path.pts[p + 1]), m.apply(g.path.pts[p + 2]));
        p += 3;
        break;
      case Verb::close: out.close(); break;
    }
  }
}

void show(Context& c, const CGGlyph* ids, std::size_t n) {
  if (!c.font) return;
  Font& f = *c.font;
  const double k = c.font_size / f.units_per_em;
  Affine& tm = c.text_matrix;
  const int mode = c.text_mode & 3;  // the clip variants draw as their plain ones; no clip is kept
  const bool draw = mode != kCGTextInvisible;
  const bool fill = mode == kCGTextFill || mode == kCGTextFillStroke;
  const bool stroke = mode == kCGTextStroke || mode == kCGTextFillStroke;
  Path& out = c.text_path;
  out.clear();
  // Every glyph shares the linear part: font units to text space, the text matrix, the CTM.
  Affine linear = Affine{k, 0, 0, k, 0, 0}.then(Affine{tm.a, tm.b, tm.c, tm.d, 0, 0}).then(c.ctm);
  linear.tx = linear.ty = 0;
  // Stroking is the costly part: each distinct glyph is stroked once and placed where it occurs.
  std::vector<Path> shapes;
  std::vector<Placement> placements;
  std::unordered_map<CGGlyph, std::size_t> shape_of;
  for (std::size_t i = 0; i < n; ++i) {
    const Glyph& g = f.glyph(ids[i]);
    if (draw && !g.path.empty()) {
      // At the text position through the text matrix, then the CTM.
      Affine m = Affine{k, 0, 0, k, 0, 0}.then(tm).then(c.ctm);
      append_glyph(g, m, out);
      if (stroke) {
        auto [it, fresh] = shape_of.emplace(ids[i], shapes.size());
        if (fresh) {
          shapes.emplace_back();
          append_glyph(g, linear, shapes.back());
        }
        placements.push_back({it->second, {m.tx, m.ty}});
      }
    }
    const double advance = g.advance * k;
    tm.tx += tm.a * advance;
    tm.ty += tm.b * advance;
  }
  if (!draw) return;
  if (fill) fill_path(c, out, c.fill.paint);
  if (stroke && !stroke_placed(c, shapes, placements, c.stroke.paint)) stroke_path(c, out, c.stroke.paint);
  out.clear();
}

}  // namespace
}  // namespace detail

void CGContextSelectFont(CGContextRef c, const char* name, CGFloat size, int /*textEncoding*/) {
  if (!c || !name) return;
  c->font = detail::find_font(name);
  c->font_size = size;
  if (!c->font) {
    std::printf("CGContextSelectFont: no font found for %s\n", name);
    std::fflush(stdout);
  }
}

void CGContextSetTextDrawingMode(CGContextRef c, int mode) {
  if (c && mode >= kCGTextFill && mode <= kCGTextClip) c->text_mode = mode;
}

void CGContextSetTextMatrix(CGContextRef c, AffineTransform t) {
  if (c) c->text_matrix = {t.a, t.b, t.c, t.d, t.tx, t.ty};
}

AffineTransform CGContextGetTextMatrix(CGContextRef c) {
  if (!c) return {};
  const auto& m = c->text_matrix;
  return {CGFloat(m.a), CGFloat(m.b), CGFloat(m.c), CGFloat(m.d), CGFloat(m.tx), CGFloat(m.ty)};
}

void CGContextSetTextPosition(CGContextRef c, CGFloat x, CGFloat y) {
  if (!c) return;
  c->text_matrix.tx = x;
  c->text_matrix.ty = y;
}

Point CGContextGetTextPosition(CGContextRef c) {
  if (!c) return {};
  return {CGFloat(c->text_matrix.tx), CGFloat(c->text_matrix.ty)};
}

void CGContextShowText(CGContextRef c, const char* string, std::size_t length) {
  if (!c || !string || !c->font) return;
  std::vector<CGGlyph> ids(length);
  for (std::size_t i = 0; i < length; ++i) ids[i] = c->font->macroman[static_cast<unsigned char>(string[i])];
  detail::show(*c, ids.data(), length);
}

void CGContextShowGlyphs(CGContextRef c, const CGGlyph* glyphs, std::size_t count) {
  if (c && glyphs) detail::show(*c, glyphs, count);
}

CGGlyph CGContextGetGlyphForCharacter(CGContextRef c, char32_t ch) {
  if (!c || !c->font) return 0;
  return CGGlyph(FT_Get_Char_Index(c->font->face, ch));
}

void prepare_fonts() {
  static bool once = false;
  if (once) return;
  once = true;
  detail::FontConfigLoad& load = detail::font_config_load();
  std::thread loader;
  // No thread to be had (ulimit -u): the first lookup loads it.
  if (!start_thread(&loader, [&load] {
        FcInit();
        std::lock_guard<std::mutex> lock(load.m);
        load.loaded = true;
        load.loaded_cv.notify_all();
      }))
    return;
  loader.detach();
  std::lock_guard<std::mutex> lock(load.m);
  load.started = true;
}

std::string font_file(const std::string& family) { return detail::match_font(family).first; }

}  // namespace host::cg
