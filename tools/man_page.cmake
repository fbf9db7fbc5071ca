# Makes the manual page from the program's --help and --version with help2man, and the include
# file's sections (description, exit status, environment, files, examples).
#   cmake -DHELP2MAN=... -DPROGRAM=... -DINCLUDE=... -DOUTPUT=... -P man_page.cmake
foreach(var HELP2MAN PROGRAM INCLUDE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_page.cmake: ${var} is not set")
  endif()
endforeach()

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --source=Quorvelle --manual "User Commands"
    --include=${INCLUDE} ${PROGRAM}
  OUTPUT_VARIABLE page
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed on ${PROGRAM} (status ${status})")
endif()

# help2man knows only a capitalised "Usage:" and puts the option list in DESCRIPTION; ours says
# "usage:", and its keys come under a subheading. Both get sections of their own.
string(REPLACE "\nusage: quorvelle [options]\n" "\n.SH OPTIONS\n" page "${page}")
string(REPLACE "\n.SS \"keys in the window:\"\n" "\n.SH \"KEYS IN THE WINDOW\"\n" page "${page}")
if(NOT page MATCHES "\n\\.SH OPTIONS\n" OR NOT page MATCHES "\n\\.SH \"KEYS IN THE WINDOW\"\n")
  message(FATAL_ERROR "man_page.cmake: the --help text no longer has the usage line or the keys heading it expects")
endif()
file(WRITE ${OUTPUT}.tmp "${page}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
