# Install rules (cmake --install) and the Debian package (cpack -G DEB).
#
#   bin/velkor                                   the program, on the PATH
#   libexec/velkor/{mk,on,debug,dosrun,include/} its tools, off the PATH
#   share/applications, share/metainfo,          desktop entry, AppStream data,
#   share/mime/packages, share/icons/hicolor     the .asm type, the icon

install(TARGETS mk on debug dosrun RUNTIME DESTINATION ${VELKOR_TOOL_INSTALL_DIR})
# The assembler looks for INCLUDE files in the include folder beside itself.
if(EXISTS ${CMAKE_SOURCE_DIR}/tools/mk/include)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/tools/mk/include/
    DESTINATION ${VELKOR_TOOL_INSTALL_DIR}/include)
else()
  install(DIRECTORY DESTINATION ${VELKOR_TOOL_INSTALL_DIR}/include)
endif()

if(NOT VELKOR_BUILD_APP)
  return()
endif()

install(TARGETS velkor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(UNIX AND NOT APPLE)
  set(VELKOR_APP_ID org.velkor.Velkor)
  set(desktop ${CMAKE_SOURCE_DIR}/res/desktop)
  install(FILES ${desktop}/${VELKOR_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${desktop}/velkor.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)

  # Where the README's screenshot is published; software centres fetch it from there.
  set(VELKOR_SCREENSHOT_URL "https://velkor.example.org/docs/screenshot.png"
    CACHE STRING "Public address of docs/screenshot.png for the AppStream data")
  configure_file(${desktop}/${VELKOR_APP_ID}.metainfo.xml.in
    ${CMAKE_BINARY_DIR}/${VELKOR_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${VELKOR_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  foreach(size ${VELKOR_ICON_SIZES})
    install(FILES ${VELKOR_ICON_FOLDER}/${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME velkor.png)
  endforeach()

  # Installed straight into a system (no DESTDIR, as a package build has), the
  # desktop's caches learn the new type, entry and icon at once. The Debian
  # package leaves this to dpkg's triggers.
  install(CODE "
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
      set(share \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}\")
      find_program(update_mime update-mime-database)
      find_program(update_desktop update-desktop-database)
      find_program(update_icons gtk-update-icon-cache)
      if(update_mime)
        execute_process(COMMAND \${update_mime} \${share}/mime)
      endif()
      if(update_desktop)
        execute_process(COMMAND \${update_desktop} -q \${share}/applications)
      endif()
      if(update_icons)
        execute_process(COMMAND \${update_icons} -q -t \${share}/icons/hicolor)
      endif()
    endif()")
endif()

set(CPACK_PACKAGE_NAME velkor)
set(CPACK_PACKAGE_VENDOR "Velkor")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "IDE for 16-bit DOS programs in x86 assembly, for assembly-language courses")
set(CPACK_PACKAGE_DESCRIPTION
  "Velkor is a desktop IDE (Chinese interface) for 16-bit DOS programs written in
MASM-dialect x86 assembly. It edits, assembles, links, runs and debugs programs
with its own assembler, linker and debugger (with a built-in 8086 machine);
programs can also run in DOSBox.")
set(VELKOR_PACKAGE_MAINTAINER "Velkor developers"
  CACHE STRING "The Debian package's Maintainer field")
set(CPACK_PACKAGE_CONTACT ${VELKOR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Staged through DESTDIR, so that the install rules know not to touch the
# desktop's caches.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX ${CPACK_PACKAGING_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, found by dpkg-shlibdeps (package dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The built-in machine runs programs without DOSBox; the interface needs a
# font with Chinese characters, and the toolkit's own dialogs its Chinese
# translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "dosbox, fonts-wqy-microhei | fonts-noto-cjk, qt6-translations-l10n")
include(CPack)
