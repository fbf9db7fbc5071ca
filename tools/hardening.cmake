# Debian's hardening flags for every target of the build: dpkg-buildflags with all hardening
# features on (bindnow is not on by default), less its -O and -g, which the build type decides.
find_program(QV_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT QV_DPKG_BUILDFLAGS)
  message(WARNING "dpkg-buildflags was not found (package dpkg-dev): the release build is not hardened")
  return()
endif()

function(qv_buildflags var kind)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${QV_DPKG_BUILDFLAGS} --get ${kind}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (status ${status})")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*)$")
  set(${var} ${flags} PARENT_SCOPE)
endfunction()

qv_buildflags(QV_HARDENING_CPPFLAGS CPPFLAGS)
qv_buildflags(QV_HARDENING_CXXFLAGS CXXFLAGS)
qv_buildflags(QV_HARDENING_CFLAGS CFLAGS)
qv_buildflags(QV_HARDENING_LDFLAGS LDFLAGS)
add_compile_options(${QV_HARDENING_CPPFLAGS} "$<$<COMPILE_LANGUAGE:CXX>:${QV_HARDENING_CXXFLAGS}>"
  "$<$<COMPILE_LANGUAGE:C>:${QV_HARDENING_CFLAGS}>")
add_link_options(${QV_HARDENING_LDFLAGS})

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(QV_HARDENED ON)
message(STATUS "Hardening: ${QV_HARDENING_CPPFLAGS} ${QV_HARDENING_CXXFLAGS} ${QV_HARDENING_LDFLAGS}, PIE")
