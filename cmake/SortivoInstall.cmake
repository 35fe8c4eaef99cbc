# cmake --install: the layout of cmake/SortivoLayout.cmake; and the Debian
# packages of that layout (cpack -G DEB in the build folder): sortivo-cli, the
# console program that a server installs without Qt, and sortivo, the GUI
# program with the file-manager module, which depends on it.

# The readme that the main window and the about box open lives next to the
# programs in the build tree as well.
configure_file(${CMAKE_SOURCE_DIR}/resources/readme_Eng.txt ${SORTIVO_BIN_DIR}/readme_Eng.txt COPYONLY)

set(SORTIVO_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})

# The changelog's newest entry names the version the packages carry.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^sortivo \\(${SORTIVO_PACKAGE_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog does not start with version ${SORTIVO_PACKAGE_VERSION}: "
                      "${changelog_top}")
endif()

# Manual pages and the changelog are installed compressed, without a time
# stamp in the gzip header, so that the packages build reproducibly.
set(packaging_dir ${CMAKE_BINARY_DIR}/packaging)
function(sortivo_gzip out source)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_dir}
    COMMAND gzip -9 -n -c ${source} > ${out}
    DEPENDS ${source}
    COMMENT "Compressing ${source}")
endfunction()
set(pages sortivo-cli)
if(TARGET sortivo)
  list(APPEND pages sortivo)
endif()
set(compressed ${packaging_dir}/changelog.gz)
sortivo_gzip(${packaging_dir}/changelog.gz ${CMAKE_SOURCE_DIR}/packaging/changelog)
foreach(page IN LISTS pages)
  sortivo_gzip(${packaging_dir}/${page}.1.gz ${CMAKE_SOURCE_DIR}/man/${page}.1)
  list(APPEND compressed ${packaging_dir}/${page}.1.gz)
endforeach()
add_custom_target(packaging_files ALL DEPENDS ${compressed})

# What every package carries in its documentation folder.
function(sortivo_package_docs component package)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${packaging_dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endfunction()

install(TARGETS sortivo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(FILES ${SORTIVO_BIN_DIR}/sortivo.cfg ${CMAKE_SOURCE_DIR}/resources/readme_Eng.txt
        DESTINATION ${SORTIVO_INSTALL_DATADIR} COMPONENT cli)
install(FILES ${packaging_dir}/sortivo-cli.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
sortivo_package_docs(cli sortivo-cli)

# The GUI program, with what only it uses: the syntax page of the category
# editor, SVOExt.so (registered by its shell-integration box), the menu
# entry, the icons and the AppStream data.
if(TARGET sortivo)
  set(metainfo example.sortivo.Sortivo.metainfo.xml)
  install(TARGETS sortivo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT gui)
  # A module is not executable; CMake's default permissions would make it so.
  install(TARGETS SVOExt LIBRARY DESTINATION ${SORTIVO_INSTALL_MODULEDIR} COMPONENT gui
          PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/regexp_syntax.html DESTINATION ${SORTIVO_INSTALL_DATADIR}
          COMPONENT gui)
  install(FILES ${packaging_dir}/sortivo.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT gui)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/sortivo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          COMPONENT gui)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/${metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          COMPONENT gui)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/images/sortivo-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME sortivo.png COMPONENT gui)
  endforeach()
  install(FILES ${CMAKE_SOURCE_DIR}/resources/images/sortivo.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT gui)
  sortivo_package_docs(gui sortivo)
endif()

set(CPACK_PACKAGE_NAME sortivo)
set(CPACK_PACKAGE_VENDOR "Sortivo developers")
set(CPACK_PACKAGE_CONTACT "Sortivo developers <sortivo@sortivo.example>")
set(CPACK_PACKAGE_VERSION ${SORTIVO_PACKAGE_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.sortivo.example/")
# The first line is the synopsis; the others are the long description as
# the control file holds it (lines under 80 columns, "." for an empty line).
set(CPACK_DEBIAN_CLI_PACKAGE_NAME sortivo-cli)
string(CONCAT CPACK_DEBIAN_CLI_DESCRIPTION
  "tidy a folder by your own categories (console program)\n"
  "Sortivo copies, moves or deletes the files of a folder by an ordered list of\n"
  "categories: wildcard or regular-expression masks, and target folders built\n"
  "from tags such as the year, the MP3 artist or the camera model. It writes an\n"
  "activity log and can take a run back.\n"
  "\n"
  "This package holds sortivo-cli, the console program, with a starting\n"
  "configuration that tidies a downloads folder at once. It needs no graphical\n"
  "libraries, so it suits servers and network storage; the sortivo package adds\n"
  "the graphical program.")
if(TARGET sortivo)
  list(APPEND CPACK_COMPONENTS_ALL gui)
  set(CPACK_DEBIAN_GUI_PACKAGE_NAME sortivo)
  set(CPACK_DEBIAN_GUI_PACKAGE_DEPENDS "sortivo-cli (= ${SORTIVO_PACKAGE_VERSION})")
  string(CONCAT CPACK_DEBIAN_GUI_DESCRIPTION
    "tidy a folder by your own categories\n"
    "Sortivo copies, moves or deletes the files of a folder by an ordered list of\n"
    "categories: wildcard or regular-expression masks, and target folders built\n"
    "from tags such as the year, the MP3 artist or the camera model. A preview\n"
    "shows every operation before anything changes, and a run can be taken back.\n"
    "\n"
    "This package holds the graphical program, sortivo, and an item for the\n"
    "folder menu of the file managers (Dolphin, Nautilus, Nemo, Thunar and\n"
    "others) that tidies the folder it is chosen on.")
endif()
include(CPack)
