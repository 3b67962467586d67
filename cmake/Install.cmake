# What `cmake --install` puts where, and the packages CPack makes of it.
#
# Linux: the program, its menu entry, icons, AppStream metadata, manual page and copyright
# notice, at the GNUInstallDirs places under CMAKE_INSTALL_PREFIX. With KORVENEL_DEBIAN_PACKAGE
# (scripts/package) they are installed as a Debian package has them, the manual page and a
# changelog compressed, and `cpack` builds the .deb.
# Windows: korvenel.exe with the README and the licence, and `cpack` zips them.
# The web page: the page and what it loads, its service worker, how to host it and the licence,
# and `cpack` zips them.

# Directories made on the way are 0755 whatever the umask, as packages want them.
set(KORVENEL_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${KORVENEL_DIRECTORY_PERMISSIONS})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${KORVENEL_DIRECTORY_PERMISSIONS})
set(CPACK_PACKAGE_NAME korvenel)
set(CPACK_PACKAGE_VENDOR "The Korvenel developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(EMSCRIPTEN)
  # One folder for any static web server, all its files side by side. The program's module and
  # worker script are made with korvenel.js, and install(TARGETS) knows only that one.
  install(FILES ${CMAKE_BINARY_DIR}/index.html $<TARGET_FILE:korvenel>
                $<TARGET_FILE_DIR:korvenel>/korvenel.worker.js
                $<TARGET_FILE_DIR:korvenel>/korvenel.wasm
                web/service-worker.js web/README.txt LICENSE
          DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME korvenel-${PROJECT_VERSION}-web)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES OFF)
  include(CPack)
  return()
endif()

if(WIN32)
  # One folder to copy: the program, the README with its picture, and the licence.
  install(TARGETS korvenel RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES docs/screenshot.png DESTINATION docs)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME korvenel-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  include(CPack)
  return()
endif()

option(KORVENEL_DEBIAN_PACKAGE "Install as the Debian package has it (scripts/package)" OFF)

install(TARGETS korvenel)

set(id ${KORVENEL_APP_ID})
set(desktop ${CMAKE_BINARY_DIR}/desktop)
# The menu entry names the program alone where it lands on the usual search path.
if(CMAKE_INSTALL_FULL_BINDIR MATCHES "^/usr(/local)?/bin$")
  set(KORVENEL_EXEC korvenel)
else()
  set(KORVENEL_EXEC ${CMAKE_INSTALL_FULL_BINDIR}/korvenel)
endif()
configure_file(desktop/korvenel.desktop.in ${desktop}/${id}.desktop @ONLY)
configure_file(desktop/metainfo.xml.in ${desktop}/${id}.metainfo.xml @ONLY)
configure_file(desktop/korvenel.1.in ${desktop}/korvenel.1 @ONLY)
configure_file(desktop/copyright.in ${desktop}/copyright @ONLY)
install(FILES ${desktop}/${id}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${desktop}/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${desktop}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The menu icons, from the images of the window's icon, each pixel repeated: the 16 by 16
# image gives 16 and 48, the 32 by 32 one the other sizes.
find_package(PNG REQUIRED)
add_executable(korvenel_icon_png desktop/IconPng.cpp)
target_link_libraries(korvenel_icon_png PRIVATE korvenel_graphics PNG::PNG korvenel_warnings)
set(icon ${PROJECT_SOURCE_DIR}/window/mainicon.ico)
set(pngs "")
set(icon_sizes 16 32 48 64 128 256)
set(icon_sources 16 32 16 32 32 32)
set(icon_scales 1 1 3 2 4 8)
foreach(size source scale IN ZIP_LISTS icon_sizes icon_sources icon_scales)
  set(dir ${desktop}/icons/${size}x${size}/apps)
  add_custom_command(
    OUTPUT ${dir}/${id}.png
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND korvenel_icon_png ${icon} ${source} ${scale} ${dir}/${id}.png
    DEPENDS korvenel_icon_png ${icon}
    COMMENT "Writing the ${size} by ${size} icon"
    VERBATIM)
  install(FILES ${dir}/${id}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  list(APPEND pngs ${dir}/${id}.png)
endforeach()
add_custom_target(korvenel_icons ALL DEPENDS ${pngs})

if(NOT KORVENEL_DEBIAN_PACKAGE)
  install(FILES ${desktop}/korvenel.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  return()
endif()

# The Debian package: manual page and changelog compressed with gzip -9n (best compression, no
# name or time stamp inside), and Depends worked out by dpkg-shlibdeps from the libraries the
# program links.
find_program(GZIP gzip REQUIRED)
find_program(DATE date REQUIRED)
execute_process(COMMAND ${DATE} -u -R -d ${KORVENEL_RELEASE_DATE}
                OUTPUT_VARIABLE KORVENEL_CHANGELOG_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
configure_file(desktop/changelog.in ${desktop}/changelog @ONLY)
foreach(file korvenel.1 changelog)
  add_custom_command(OUTPUT ${desktop}/${file}.gz
                     COMMAND ${GZIP} -9nkf ${desktop}/${file}
                     DEPENDS ${desktop}/${file}
                     VERBATIM)
endforeach()
add_custom_target(korvenel_debian_docs ALL DEPENDS ${desktop}/korvenel.1.gz ${desktop}/changelog.gz)
install(FILES ${desktop}/korvenel.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${desktop}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Korvenel developers <developers@korvenel.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PROJECT_HOMEPAGE_URL})
# The synopsis is the project's description; this is the text below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Korvenel races bubble sort, selection sort and quick sort against each
other in one window: three panels show the same 115 random values as red
bars, and every exchange a sort makes is drawn the moment it is made, so
the three sorts are seen at their own speeds. A button starts each race
on a fresh set of values.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
