# Makes the manual page from the program's --help and --version with help2man, the include file's
# sections (description, files, examples, see also), and the README's tables that are marked
# <!-- man: SECTION --> (the exit statuses, the signals, the environment): the README and the
# page say the same because the page is made from the README.
#   cmake -DHELP2MAN=... -DPROGRAM=... -DINCLUDE=... -DREADME=... -DOUTPUT=... -P man_page.cmake
foreach(var HELP2MAN PROGRAM INCLUDE README OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_page.cmake: ${var} is not set")
  endif()
endforeach()

# Markdown of a table cell as troff: `code` in bold, its hyphens as minus signs; backslashes
# escaped; the few typographic characters in plain ASCII.
function(troff_of out text)
  string(REPLACE "\\|" "|" text "${text}")
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "…" "..." text "${text}")
  string(REPLACE "×" "x" text "${text}")
  string(REPLACE "–" "\\(en" text "${text}")
  string(REPLACE "—" "\\(em" text "${text}")
  set(result "")
  while(text MATCHES "^([^`]*)`([^`]*)`(.*)$")
    set(code "${CMAKE_MATCH_2}")
    set(rest "${CMAKE_MATCH_3}")
    string(REPLACE "-" "\\-" code "${code}")
    string(APPEND result "${CMAKE_MATCH_1}\\fB${code}\\fR")
    set(text "${rest}")
  endwhile()
  string(APPEND result "${text}")
  # A line that begins with a dot or an apostrophe would be read as a request.
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" result "${result}")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Each marked table of the README as an include-file section: one .TP paragraph a row, its first
# cell the tag (a single word or `code` in bold by .B), the second the text.
include(${CMAKE_CURRENT_LIST_DIR}/text_lines.cmake)
qv_text_lines(${README} readme_lines)
set(sections "")
set(section "")
foreach(line IN LISTS readme_lines)
  if(line MATCHES "^<!-- man: ([A-Z ]+) -->$")
    string(TOLOWER "${CMAKE_MATCH_1}" section)
    string(APPEND sections "\n[${section}]\n")
    set(header_seen FALSE)
  elseif(NOT section STREQUAL "" AND line MATCHES "^\\| (.*) \\|$")
    # The cells, split at bars that are not escaped.
    string(REPLACE "\\|" "${semicolon}BAR" row "${CMAKE_MATCH_1}")
    if(NOT row MATCHES "^(.*[^ ]) \\| (.*)$")
      message(FATAL_ERROR "man_page.cmake: a row of the README's ${section} table has no two cells: ${line}")
    endif()
    set(tag "${CMAKE_MATCH_1}")
    set(text "${CMAKE_MATCH_2}")
    # The first row names the columns, the second is the rule under it.
    if(NOT header_seen OR tag STREQUAL "---")
      set(header_seen TRUE)
      continue()
    endif()
    string(REPLACE "${semicolon}BAR" "\\|" tag "${tag}")
    string(REPLACE "${semicolon}BAR" "\\|" text "${text}")
    if(tag MATCHES "^`?([A-Za-z0-9_]+)`?$")
      set(tag_line ".B ${CMAKE_MATCH_1}")
    else()
      troff_of(tag_line "${tag}")
    endif()
    troff_of(text_line "${text}")
    string(APPEND sections ".TP\n${tag_line}\n${text_line}\n")
  elseif(NOT section STREQUAL "" AND NOT line MATCHES "^\\|")
    set(section "")
  endif()
endforeach()
foreach(name "exit status" "signals" "environment")
  if(NOT sections MATCHES "\\[${name}\\]\n\\.TP\n")
    message(FATAL_ERROR "man_page.cmake: the README has no table marked <!-- man: ${name} --> with rows")
  endif()
endforeach()
file(READ ${INCLUDE} include)
get_filename_component(out_dir ${OUTPUT} DIRECTORY)
set(combined ${out_dir}/quorvelle.h2m)
string(REPLACE "${semicolon}" ";" sections "${sections}")
file(WRITE ${combined} "${include}${sections}")

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --source=Quorvelle --manual "User Commands"
    --include=${combined} ${PROGRAM}
  OUTPUT_VARIABLE page
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM} (status ${status})")
endif()

# help2man takes a capitalised "Usage:" line into the synopsis (ours comes from the include file)
# and leaves the option list in DESCRIPTION; a lower-case "usage:" stays in the text. Either way the
# options get a section of their own, and the keys, under a subheading of --help, one too.
if(NOT page MATCHES "\n\\.SH OPTIONS\n")
  string(REGEX REPLACE "\n[Uu]sage: quorvelle [^\n]*\n" "\n.SH OPTIONS\n" page "${page}")
endif()
if(NOT page MATCHES "\n\\.SH OPTIONS\n")
  # The first option paragraph opens the section.
  string(REGEX REPLACE "\n\\.TP\n\\\\fB\\\\-" "\n.SH OPTIONS\n.TP\n\\\\fB\\\\-" page "${page}")
endif()
string(REGEX REPLACE "\n\\.SS \"[Kk]eys in the window:\"\n" "\n.SH \"KEYS IN THE WINDOW\"\n" page "${page}")
if(NOT page MATCHES "\n\\.SH OPTIONS\n" OR NOT page MATCHES "\n\\.SH \"KEYS IN THE WINDOW\"\n")
  message(FATAL_ERROR "man_page.cmake: the --help text no longer has the option list or the keys heading it expects")
endif()
# --help's summary line only repeats what the include file's description says at length.
string(REGEX REPLACE "\n\\.PP\nDraws the scene of the day[^\n]*\n" "\n" page "${page}")
# The copyright and the licence on lines of their own, as --version prints them.
string(REPLACE "\nLicense: " "\n.br\nLicense: " page "${page}")
file(WRITE ${OUTPUT}.tmp "${page}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
