// The two choices of the frame writers, measured on real frames of the application (drawn by the
// built quorvelle at the start of the run), each pair timed alternately in the same run:
//   png/WxH:  an opaque frame encoded as RGB (what the writer does) / the same frame as RGBA
//   yuv/WxH:  the host's own RGBA -> YCbCr 4:2:0 conversion / libswscale's, set up alike (full
//             range BT.601), with the bilinear and with the fast bilinear filter
// A ratio below 1 means the first is faster.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_common.hpp"
#include "host/base/png_file.hpp"
#include "host/writers/video.hpp"
#include "support/png.hpp"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// A few frames of the weekday scene at that drawable size, drawn by the application itself.
std::vector<host::Frame> app_frames(const char* size, const char* scale) {
  char dir[] = "/tmp/qv-write-bench.XXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string cmd = std::string("'") + QV_BINARY + "' --headless --frames 4 --date 2024-01-03 --size " + size +
                          " --scale " + scale + " --output " + dir + "/f 2>/dev/null";
  std::vector<host::Frame> frames;
  if (std::system(cmd.c_str()) == 0) {
    for (int i = 0; i < 4; ++i) {
      char path[128];
      std::snprintf(path, sizeof path, "%s/f/frame-%05d.png", dir, i);
      host::Frame f;
      if (qvtest::read_png(path, f)) frames.push_back(std::move(f));
      std::remove(path);
    }
  }
  rmdir((std::string(dir) + "/f").c_str());
  rmdir(dir);
  return frames;
}

void bench_png(benchmark::State& state, const std::vector<host::Frame>& frames) {
  if (frames.empty()) {
    state.SkipWithError("the application drew no frames");
    return;
  }
  std::FILE* sink = std::fopen("/dev/null", "wb");
  // The same frames with one pixel not opaque: the writer keeps them RGBA.
  std::vector<host::Frame> translucent = frames;
  for (host::Frame& f : translucent) f.rgba[3] = 254;
  auto encode = [&](const host::Frame& f) {
    std::string why;
    benchmark::DoNotOptimize(host::write_png_stream(sink, f, &why));
  };
  qvbench::time_paired(
      state, {"rgba_ms", "rgb_ms", 1e6},
      [&](std::int64_t i) { encode(translucent[static_cast<std::size_t>(i) % frames.size()]); },
      [&](std::int64_t i) { encode(frames[static_cast<std::size_t>(i) % frames.size()]); });
  std::fclose(sink);
}

// libswscale set up for what the host's conversion does: full-range BT.601, 4:2:0.
struct Swscale {
  SwsContext* ctx = nullptr;
  Swscale(int w, int h, int flags) {
    ctx = sws_getContext(w, h, AV_PIX_FMT_RGBA, w, h, AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
    int *inv = nullptr, *table = nullptr;
    int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
    if (ctx &&
        sws_getColorspaceDetails(ctx, &inv, &src_range, &table, &dst_range, &brightness, &contrast, &saturation) >= 0)
      sws_setColorspaceDetails(ctx, sws_getCoefficients(SWS_CS_ITU601), 1, sws_getCoefficients(SWS_CS_ITU601), 1,
                               brightness, contrast, saturation);
  }
  ~Swscale() { sws_freeContext(ctx); }
  Swscale(const Swscale&) = delete;
  Swscale& operator=(const Swscale&) = delete;
  void convert(const host::Frame& f, std::uint8_t* out) const {
    const std::uint8_t* src[] = {f.rgba.data()};
    const int src_stride[] = {f.width * 4};
    const std::size_t y = std::size_t(f.width) * std::size_t(f.height);
    std::uint8_t* dst[] = {out, out + y, out + y + y / 4};
    const int dst_stride[] = {f.width, f.width / 2, f.width / 2};
    sws_scale(ctx, src, src_stride, 0, f.height, dst, dst_stride);
  }
};

void bench_yuv(benchmark::State& state, const std::vector<host::Frame>& frames, int flags) {
  if (frames.empty()) {
    state.SkipWithError("the application drew no frames");
    return;
  }
  const host::Frame& first = frames.front();
  Swscale sws(first.width, first.height, flags);
  if (!sws.ctx) {
    state.SkipWithError("libswscale has no context for this");
    return;
  }
  std::vector<std::uint8_t> ours(host::display::yuv420_size(first.width, first.height)), theirs(ours.size());
  qvbench::time_paired(
      state, {"swscale_ms", "own_ms", 1e6},
      [&](std::int64_t i) {
        sws.convert(frames[static_cast<std::size_t>(i) % frames.size()], theirs.data());
        benchmark::DoNotOptimize(theirs.data());
      },
      [&](std::int64_t i) {
        const host::Frame& f = frames[static_cast<std::size_t>(i) % frames.size()];
        host::display::rgba_to_yuv420(f, ours.data());
        benchmark::DoNotOptimize(ours.data());
      });
  // How far apart the two results are, so that like is compared with like.
  int most = 0;
  for (std::size_t i = 0; i < ours.size(); ++i) most = std::max(most, std::abs(int(ours[i]) - int(theirs[i])));
  state.counters["max_diff"] = most;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  static const std::vector<host::Frame> small = app_frames("320x480", "2"), large = app_frames("390x844", "3");
  for (const auto& [name, frames] : {std::pair{"640x960", &small}, std::pair{"1170x2532", &large}}) {
    benchmark::RegisterBenchmark((std::string("png rgb/rgba ") + name).c_str(), [f = frames](benchmark::State& s) {
      bench_png(s, *f);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("yuv own/swscale-bilinear ") + name).c_str(), [f = frames](
                                                                                                benchmark::State& s) {
      bench_yuv(s, *f, SWS_BILINEAR);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("yuv own/swscale-fast ") + name).c_str(), [f = frames](
                                                                                            benchmark::State& s) {
      bench_yuv(s, *f, SWS_FAST_BILINEAR);
    })->Unit(benchmark::kMillisecond);
  }
  qvbench::RatioReporter reporter("ratio", 32);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
