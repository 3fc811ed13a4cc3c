# What `cmake --install` puts in place, and the Debian package CPack makes of it
# (scripts/package-linux). On Linux: the programs in bin/, the window's menu
# entry, icon and the MIME type of Stata's files it offers to open, the manual
# pages, and the README, the example and the copyright under share/doc/dravik.
# The Windows build installs the two programs only; its installer is made by
# scripts/package-windows with NSIS.
include(GNUInstallDirs)

install(TARGETS dravik-convert RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET dravik)
  # Qt's project setup gives the window a search path next to the program for
  # Qt's libraries; installed in /usr it finds them where the system keeps them.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set_target_properties(dravik PROPERTIES INSTALL_RPATH "")
  endif()
  install(TARGETS dravik RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
if(WIN32)
  return()
endif()

set(_linux "${PROJECT_SOURCE_DIR}/packaging/linux")
set(_docdir "${CMAKE_INSTALL_DATADIR}/doc/dravik")
set(DRAVIK_MAINTAINER "Dravik maintainers <maintainers@users.noreply.c-seed-3970f5ee.example>"
    CACHE STRING "The Debian package's maintainer")

# The manual pages, gzip -9n as Debian has them: the batch command's from its own
# --help and --version by help2man, the window's written by hand.
find_program(DRAVIK_HELP2MAN help2man)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_man "${PROJECT_BINARY_DIR}/man")
# The pages name the example where this prefix puts it.
set(DRAVIK_DOCDIR "${CMAKE_INSTALL_PREFIX}/${_docdir}")
configure_file("${_linux}/dravik-convert.h2m.in" "${_man}/dravik-convert.h2m" @ONLY)
if(DRAVIK_HELP2MAN AND NOT CMAKE_CROSSCOMPILING)
  add_custom_command(OUTPUT "${_man}/dravik-convert.1.gz"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_man}"
    COMMAND Python3::Interpreter "${_linux}/manpage.py" --help2man $<TARGET_FILE:dravik-convert>
            "${_man}/dravik-convert.h2m" "${_man}/dravik-convert.1.gz"
    DEPENDS dravik-convert "${_linux}/manpage.py" "${_man}/dravik-convert.h2m"
    COMMENT "Writing the manual page dravik-convert.1 (help2man)" VERBATIM)
  set(_pages "${_man}/dravik-convert.1.gz")
else()
  message(STATUS "help2man not found: dravik-convert.1 is not built or installed")
  set(_pages "")
endif()
configure_file("${_linux}/dravik.1.in" "${_man}/dravik.1" @ONLY)
add_custom_command(OUTPUT "${_man}/dravik.1.gz"
  COMMAND Python3::Interpreter "${_linux}/manpage.py" --roff "${_man}/dravik.1"
          "${_man}/dravik.1.gz"
  DEPENDS "${_man}/dravik.1" "${_linux}/manpage.py" VERBATIM)
if(TARGET dravik)
  list(APPEND _pages "${_man}/dravik.1.gz")
endif()
# The Debian changelog of a package made here, dated by the last commit when
# SOURCE_DATE_EPOCH gives it (scripts/package-linux sets it).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(_epoch "$ENV{SOURCE_DATE_EPOCH}")
else()
  string(TIMESTAMP _epoch "%s" UTC)
endif()
execute_process(COMMAND date -u -R -d "@${_epoch}" OUTPUT_VARIABLE DRAVIK_CHANGELOG_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE)
configure_file("${_linux}/changelog.in" "${_man}/changelog" @ONLY)
add_custom_command(OUTPUT "${_man}/changelog.gz"
  COMMAND Python3::Interpreter "${_linux}/manpage.py" --roff "${_man}/changelog"
          "${_man}/changelog.gz"
  DEPENDS "${_man}/changelog" "${_linux}/manpage.py" VERBATIM)
add_custom_target(dravik_install_files ALL DEPENDS ${_pages} "${_man}/changelog.gz")
install(FILES ${_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

if(TARGET dravik)
  install(FILES "${_linux}/dravik.desktop" DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES "${_linux}/dravik.svg"
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  install(FILES "${_linux}/dravik-mime.xml" DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
          RENAME dravik.xml)
endif()
install(FILES "${PROJECT_SOURCE_DIR}/README.md" "${_linux}/copyright" "${_man}/changelog.gz"
        DESTINATION ${_docdir})
install(FILES "${PROJECT_SOURCE_DIR}/examples/survey.txt" DESTINATION ${_docdir}/examples)

# The Debian package: dravik_VERSION_ARCH.deb, its library dependencies found by
# dpkg-shlibdeps from the programs; the window also needs Qt's platform plugins
# (the X11 and Wayland ones), and recommends Qt's translations of its dialogs
# and a Japanese font.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dravik)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Dravik developers")
set(CPACK_PACKAGE_CONTACT "${DRAVIK_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "prepare case-by-variable data for numerical analysis")
# The long description, whose lines CPack indents by one space ("." for the empty line).
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Dravik reads a text file of cases and variables and converts every variable
by its category count: copied unchanged, standardized to mean 0 and
standard deviation 1, or, for a categorical variable of p categories,
replaced by p - 1 uncorrelated component scores of unit variance from the
eigen-decomposition of its centred indicator matrix. A report in code page
932 shows every step; the results table can also be saved as CSV or as an
Excel workbook, and the fitted conversion as a model for new data.

The package holds the window program dravik and the batch command
dravik-convert.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(TARGET dravik)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-ipafont-gothic | fonts-noto-cjk")
endif()
set(CPACK_STRIP_FILES ON)
include(CPack)
