// Start-up of the system: the shell's classes registered with the runtime, and every logic unit
// initialised, which publishes all named values.
//
//   qv::shell::register_classes();   // the platform's classes exist before main runs on a phone
//   qv::shell::start_logic(argv);    // every logic unit publishes its named values
//   host::UIApplicationMain(argc, argv, nullptr, nullptr);
#pragma once

namespace qv::shell {

// Defines every shell class with its methods (and the host's frameworks' classes); later calls
// do nothing.
void register_classes();

// Initialises every logic unit in turn, which publishes all named values (again, when called
// again: tests start from a fresh registry this way).
void init_units();

// Names the caption's family to the host (for --info), then init_units once, at the callback
// boundary: an error that escapes a unit ends the process. Later calls do nothing.
void start_logic(char** argv);

}  // namespace qv::shell
