# cmake --install: the layout of cmake/SortivoLayout.cmake; and the Debian
# package of that layout (cpack -G DEB in the build folder).

# The readme that the main window and the about box open lives next to the
# programs in the build tree as well.
configure_file(${CMAKE_SOURCE_DIR}/resources/readme_Eng.txt ${SORTIVO_BIN_DIR}/readme_Eng.txt COPYONLY)

install(TARGETS sortivo-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${SORTIVO_BIN_DIR}/sortivo.cfg ${CMAKE_SOURCE_DIR}/resources/readme_Eng.txt
        DESTINATION ${SORTIVO_INSTALL_DATADIR})
install(FILES ${CMAKE_SOURCE_DIR}/man/sortivo-cli.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The GUI program, with what only it uses: the syntax page of the category
# editor, SVOExt.so (registered by its shell-integration box), the menu entry.
if(TARGET sortivo)
  install(TARGETS sortivo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS SVOExt LIBRARY DESTINATION ${SORTIVO_INSTALL_MODULEDIR})
  install(FILES ${CMAKE_SOURCE_DIR}/resources/regexp_syntax.html DESTINATION ${SORTIVO_INSTALL_DATADIR})
  install(FILES ${CMAKE_SOURCE_DIR}/man/sortivo.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_SOURCE_DIR}/resources/sortivo.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size 16 32 48)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/images/sortivo-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME sortivo.png)
  endforeach()
endif()

set(CPACK_PACKAGE_NAME sortivo)
set(CPACK_PACKAGE_VENDOR "Sortivo developers")
set(CPACK_PACKAGE_CONTACT "Sortivo developers <sortivo@sortivo.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tidy a folder by your own categories")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Sortivo copies, moves or deletes the files of a folder by an ordered list of categories: wildcard or "
  "regular-expression masks and target folders built from tags such as the year, the MP3 artist or the "
  "camera model. It has a Qt GUI, a console front end (sortivo-cli), an activity log and a file-manager "
  "context-menu item.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.sortivo.example/")
set(CPACK_GENERATOR DEB)
include(CPack)
