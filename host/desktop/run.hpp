// One run of the desktop program: the outputs it writes, the main nib, the window or the headless
// run, the run loop, and the line at its end. Everything the run opens is a member, given back by
// the destructor on every path, so a step that fails just returns.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "host/base/safe_file.hpp"
#include "host/desktop/options.hpp"
#include "host/desktop/run_report.hpp"
#include "host/eagl/egl_context.hpp"
#include "host/uikit/nib.hpp"
#include "host/writers/run_presenter.hpp"

namespace host {

class UIApplication;
class UIWindow;

namespace display {
class PngPresenter;
class VideoPresenter;
class WindowPresenter;
}  // namespace display

// The run decides how it ends: at its frame count, when a frame cannot be kept, at a stop signal,
// when the window closes or is lost. Only it stops the run loop.
class Run final : private display::RunWatcher {
public:
  Run(const HostOptions& options, const char* delegate_class);
  ~Run() override;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Every step in turn, until one fails: the exit status.
  int go();

private:
  bool start();
  bool load_main_nib();
  bool check_video();
  bool prepare_output_folder();
  bool open_video();
  bool open_window();
  bool open_window_presenter();
  int run_loop();
  int report(int status);
  void on_turn();
  void frame_presented() override;
  void frame_not_kept() override;
  void clear() override { report_.clear(); }

  const HostOptions& o_;
  const char* delegate_class_;
  bool virtual_time_;
  std::optional<egl::DisplayPreparation> display_preparation_;
  RunReport report_;
  display::RunPresenter presenter_;
  UniqueFd video_folder_share_;  // the folder of a video with a frame's name, shared; outlives the video
  std::unique_ptr<display::VideoPresenter> video_;
  std::string nib_path_;
  Nib nib_;
  std::unique_ptr<display::PngPresenter> png_;
  UIApplication* app_ = nullptr;
  UIWindow* window_ = nullptr;
  std::unique_ptr<display::WindowPresenter> win_;
  bool hooked_ = false;  // the run loop and the platform know of this run
};

}  // namespace host
