# Runs scripts/lint --layers over a scratch tree with the real rows of tools/layers.cmake: each
# include of the table below is kept or refused with its file and line, as the compiler would keep
# or refuse it, and a relative include that leaves its folder is refused too.
set(cases
  "host/base/relative.cpp|../desktop/signals.hpp|refused"
  "host/base/same_folder.cpp|frame.hpp|refused"
  "host/runtime/up.hpp|host/writers/video.hpp|refused"
  "host/writers/below.cpp|host/uikit/UIView.hpp|kept"
  "host/window/peer.cpp|host/writers/video.hpp|refused"
  "platform/desktop.cpp|host/desktop/options.hpp|refused"
  "platform/frameworks.cpp|host/cg/cg.hpp|kept"
  "platform/down.cpp|shell/boundary.hpp|refused"
  "platform/shell.cpp|platform/shell/boundary.hpp|refused"
  "painting/CgContext_native.cpp|host/cg/cg.hpp|kept"
  "painting/caption.cpp|host/cg/cg.hpp|refused"
  "painting/bridge.cpp|platform/wrap.hpp|kept"
  "platform/shell/start.cpp|host/desktop/info.hpp|kept"
  "tests/any.cpp|host/desktop/run.hpp|kept")
set(tree "${WORK}/lint_tree")
file(REMOVE_RECURSE "${tree}")
file(COPY "${SOURCE}/scripts/lint" DESTINATION "${tree}/scripts")
file(COPY "${SOURCE}/tools/layers.cmake" DESTINATION "${tree}/tools")
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 header)
  # The include is the file's second line, under one every file of a layer may have.
  file(WRITE "${tree}/${file}" "#include <cstdio>\n#include \"${header}\"\n")
endforeach()
execute_process(COMMAND git init -q WORKING_DIRECTORY "${tree}" RESULT_VARIABLE result)
execute_process(COMMAND git add -A WORKING_DIRECTORY "${tree}" RESULT_VARIABLE added)
if(NOT result EQUAL 0 OR NOT added EQUAL 0)
  message(FATAL_ERROR "cannot make a git tree in ${tree}")
endif()
execute_process(COMMAND bash scripts/lint --layers WORKING_DIRECTORY "${tree}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "lint --layers ended with ${result}, not 1, over refused includes:\n${output}")
endif()
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 header)
  list(GET fields 2 expect)
  string(FIND "${output}" "${file}:2:#include \"${header}\"" at)
  if(expect STREQUAL "refused" AND at EQUAL -1)
    message(FATAL_ERROR "lint kept ${header} in ${file}:\n${output}")
  elseif(expect STREQUAL "kept" AND NOT at EQUAL -1)
    message(FATAL_ERROR "lint refused ${header} in ${file}:\n${output}")
  endif()
endforeach()
string(FIND "${output}" "host/base/relative.cpp:2:#include \"../desktop/signals.hpp\"   <- not a header of a layer named from the tree's root: a relative include?" at)
if(at EQUAL -1)
  message(FATAL_ERROR "a relative include is not called one:\n${output}")
endif()
