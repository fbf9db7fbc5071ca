# Installing and packaging: the program, its nib, and what a desktop and Debian expect of an
# application. Included from the top CMakeLists.txt once the program and the icons are defined.
include(GNUInstallDirs)
set(QV_APP_ID org.quorvelle.Quorvelle)
set(QV_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/quorvelle)
set(QV_MAINTAINER "The Quorvelle authors <quorvelle@example.org>")
find_program(QV_GZIP gzip REQUIRED)

install(TARGETS quorvelle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The compiler's version notes (.comment) are of no use in an installed program; strip leaves them.
if(CMAKE_OBJCOPY)
  install(CODE "execute_process(COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvelle\" COMMAND_ERROR_IS_FATAL ANY)")
endif()
install(FILES ${QV_MAIN_NIB} DESTINATION ${CMAKE_INSTALL_DATADIR}/quorvelle)
install(FILES resources/${QV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES resources/${QV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES resources/quorvelle.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME quorvelle)
# The window loads <program dir>/icons/quorvelle-64.png, so building the program paints the icons.
add_dependencies(quorvelle quorvelle_icons)
foreach(n ${QV_ICON_SIZES})
  install(FILES ${QV_ICON_DIR}/quorvelle-${n}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps
    RENAME quorvelle.png)
endforeach()
install(FILES ${QV_ICON_DIR}/quorvelle.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Compressed as Debian compresses: gzip -9n (no name, no time stamp, so the same input gives the
# same bytes).
function(qv_gzip output input)
  add_custom_command(OUTPUT ${output}
    COMMAND ${QV_GZIP} -9n -c ${input} > ${output}
    DEPENDS ${input}
    COMMENT "Compressing ${output}")
endfunction()

# The package's copyright file in Debian's machine-readable format, its licence text from LICENSE.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE QV_LICENSE_TEXT)
string(REGEX REPLACE "^.*Copyright \\(c\\) [^\n]*\n\n" "" QV_LICENSE_BODY "${QV_LICENSE_TEXT}")
string(REGEX REPLACE "\n+$" "" QV_LICENSE_BODY "${QV_LICENSE_BODY}")
string(REPLACE "\n\n" "\n.\n" QV_LICENSE_BODY "${QV_LICENSE_BODY}")
string(REPLACE "\n" "\n " QV_LICENSE_BODY " ${QV_LICENSE_BODY}")
set(QV_COPYRIGHT_FILE ${CMAKE_BINARY_DIR}/doc/copyright)
file(CONFIGURE OUTPUT ${QV_COPYRIGHT_FILE} CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Quorvelle
Upstream-Contact: ${QV_MAINTAINER}

Files: *
Copyright: 2026 The Quorvelle authors
License: Expat

License: Expat
${QV_LICENSE_BODY}
")
# CHANGELOG.md as the package's changelog: a native package's is read in Debian's format.
set(QV_CHANGELOG ${CMAKE_BINARY_DIR}/doc/changelog)
add_custom_command(OUTPUT ${QV_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${QV_CHANGELOG}
    -DMAINTAINER=${QV_MAINTAINER} -P ${PROJECT_SOURCE_DIR}/tools/debian_changelog.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/tools/debian_changelog.cmake
    ${PROJECT_SOURCE_DIR}/tools/text_lines.cmake
  COMMENT "Writing the changelog in Debian's format"
  VERBATIM)
set(QV_CHANGELOG_GZ ${QV_CHANGELOG}.gz)
qv_gzip(${QV_CHANGELOG_GZ} ${QV_CHANGELOG})
add_custom_target(quorvelle_doc ALL DEPENDS ${QV_CHANGELOG_GZ})
install(FILES ${QV_COPYRIGHT_FILE} ${QV_CHANGELOG_GZ} DESTINATION ${QV_DOC_DIR})

# The manual page is made from the built program's --help by help2man (scripts/deps installs it),
# and from the README's tables of exit statuses, signals and environment variables.
find_program(QV_HELP2MAN help2man)
if(QV_HELP2MAN)
  set(QV_MAN_PAGE ${CMAKE_BINARY_DIR}/man/quorvelle.1)
  add_custom_command(OUTPUT ${QV_MAN_PAGE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${QV_HELP2MAN} -DPROGRAM=$<TARGET_FILE:quorvelle>
      -DINCLUDE=${PROJECT_SOURCE_DIR}/resources/quorvelle.h2m -DREADME=${PROJECT_SOURCE_DIR}/README.md
      -DOUTPUT=${QV_MAN_PAGE} -P ${PROJECT_SOURCE_DIR}/tools/man_page.cmake
    DEPENDS quorvelle resources/quorvelle.h2m README.md tools/man_page.cmake tools/text_lines.cmake
    COMMENT "Making the manual page from quorvelle --help"
    VERBATIM)
  qv_gzip(${QV_MAN_PAGE}.gz ${QV_MAN_PAGE})
  add_custom_target(quorvelle_man ALL DEPENDS ${QV_MAN_PAGE} ${QV_MAN_PAGE}.gz)
  install(FILES ${QV_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man was not found: no manual page is made or installed (scripts/deps run installs it)")
endif()

# cpack -G DEB: quorvelle_<version>_<arch>.deb, installing under /usr.
set(CPACK_PACKAGE_NAME quorvelle)
set(CPACK_PACKAGE_VENDOR "The Quorvelle authors")
set(CPACK_PACKAGE_CONTACT "${QV_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small animated 3D scene: an icosahedron on weekdays, a teapot on weekends")
# Debian's control file: the summary, then the long description, each line within 80 columns.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Quorvelle draws 24 frames a second with OpenGL ES 1.1, in a window or
headless to PNG frames or a YUV4MPEG2 video stream. From Monday to Friday
a lit, textured icosahedron spins; on Saturdays and Sundays a lit teapot
turns in front of a psi emblem.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# SDL2 is opened with dlopen, so the linked libraries do not show it; the GL ES driver and the font
# are found at run time too: wanted, but a machine with another driver or font does without them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, fonts-dejavu-core")
include(CPack)
