// Start-up of the host's frameworks: every class they define is registered with the runtime, so
// that a nib or a principal class can name it before any code has used it.
#pragma once

namespace host {

// Registers the classes of Foundation, UIKit, QuartzCore and EAGL; later calls do nothing.
void register_frameworks();

}  // namespace host
