#include "host/desktop/run_report.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "host/foundation/run_loop.hpp"

namespace host {

namespace {

std::string format(const char* fmt, auto... args) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

}  // namespace

RunReport::RunReport(std::FILE* out, Settings settings, std::function<double()> now)
    : out_(out), settings_(settings), now_(now ? std::move(now) : steady_seconds) {
  if (!settings_.total || *settings_.total == 0) settings_.progress = false;
}

bool RunReport::progress_wanted() {
  const char* term = std::getenv("TERM");
  return isatty(STDERR_FILENO) == 1 && !(term && std::strcmp(term, "dumb") == 0);
}

std::string RunReport::progress_text(std::uint64_t done, std::uint64_t total, double fps) {
  std::string s =
      format("%llu of %llu frames", static_cast<unsigned long long>(done), static_cast<unsigned long long>(total));
  if (fps <= 0) return s;
  const double left = static_cast<double>(total > done ? total - done : 0) / fps;
  s += format(", %.1f fps, ", fps);
  if (left < 60)
    s += format("%.1f s left", left);
  else
    s += format("%llu min %02llu s left", static_cast<unsigned long long>(left / 60),
                static_cast<unsigned long long>(left) % 60);
  return s;
}

std::string RunReport::fps_text(std::uint64_t frames, double seconds) {
  return format("quorvelle: %llu frames in %.1f seconds = %.3f FPS", static_cast<unsigned long long>(frames), seconds,
                seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
}

void RunReport::draw(const std::string& text) {
  // Back to the start of the line afterwards: a line that some other part writes in between then
  // covers the status line instead of being appended to it.
  const std::string line = "\rquorvelle: " + text + "\033[K\r";
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fflush(out_);
  shown_ = true;
}

void RunReport::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", out_);
  std::fflush(out_);
  shown_ = false;
}

void RunReport::frame_presented() {
  // Most runs show neither: no clock read on their frames.
  if (!settings_.progress && !settings_.fps) return;
  const double t = now_();
  if (++done_ == 1) {
    first_ = t;
    interval_start_ = t;
    last_draw_ = t;  // a run shorter than one redraw shows no line at all
  } else if (restart_interval_) {
    interval_start_ = t;
    interval_frames_ = 0;
  } else {
    ++interval_frames_;
  }
  restart_interval_ = false;
  if (settings_.fps && t - interval_start_ >= kFpsInterval) {
    const bool was_shown = shown_;
    clear();
    std::fprintf(out_, "%s\n", fps_text(interval_frames_, t - interval_start_).c_str());
    std::fflush(out_);
    interval_start_ = t;
    interval_frames_ = 0;
    if (was_shown) last_draw_ = -1e9;  // put it back at once
  }
  if (settings_.progress && t - last_draw_ >= kProgressInterval) {
    if (done_ >= *settings_.total) return;  // the end clears it; a full line would only flash
    const double fps = t > first_ ? static_cast<double>(done_ - 1) / (t - first_) : 0.0;
    draw(progress_text(done_, *settings_.total, fps));
    last_draw_ = t;
  }
}

}  // namespace host
