# The layers, bottom first: the one statement of which library holds which folders and whose
# headers it sees. CMakeLists.txt builds each library from its row (qv_library), and scripts/lint
# checks every quoted include of the tree against the same rows, so the two cannot disagree.
#
# A row is "LIBRARY | ITS FOLDERS | LIBRARIES IT SEES AND PASSES ON | LIBRARIES ONLY IT SEES".
# A library sees the headers of its own folders (not of their subfolders), of the libraries in its
# third column and of what those pass on, and of the libraries in its fourth column, which it
# keeps to itself. A row with no folders is an interface library.
set(QV_LAYERS
  "qv_host_base       | host/base                                                |"
  "qv_host_runtime    | host/runtime                                             | qv_host_base"
  # One library on purpose: uikit uses quartz and cg, and eagl uses quartz.
  "qv_host_frameworks | host/foundation host/quartz host/eagl host/cg host/uikit | qv_host_runtime"
  # Two peers behind Presenter: where frames are written, and the window with its events.
  "qv_host_writers    | host/writers                                             | qv_host_frameworks"
  "qv_host_window     | host/window                                              | qv_host_frameworks"
  "qv_host_desktop    | host/desktop                                             | qv_host_writers qv_host_window"
  "qv_host            |                                                          | qv_host_desktop"
  "qv_graphics        | graphics                                                 |"
  # The native stubs see the host's frameworks; the layers above do not see them through it.
  "qv_bridge          | platform                                                 | qv_graphics | qv_host_frameworks"
  "qv_logic           | controller scene painting                                | qv_bridge qv_graphics"
  "qv_shell           | platform/shell                                           | qv_logic qv_bridge qv_graphics qv_host"
)

# The files that see more than their library: "FILE | LIBRARIES IT SEES BESIDES".
set(QV_LAYER_FILES
  # The bitmap context's native half is the one unit of the logic that reaches the host (its cg).
  "painting/CgContext_native.cpp | qv_host_frameworks"
)
