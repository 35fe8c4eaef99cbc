# The installed layout (GNU install directories below CMAKE_INSTALL_PREFIX):
#   bin/                   sortivo, sortivo-cli
#   lib/sortivo/           SVOExt.so (the libdir of GNUInstallDirs)
#   share/sortivo/         sortivo.cfg, readme_Eng.txt, regexp_syntax.html
#   share/applications/    sortivo.desktop
#   share/icons/hicolor/   the program icon, 16, 32 and 48 pixels
#   share/man/man1/        sortivo.1, sortivo-cli.1
# The programs find their folders by the relative paths computed here, so the
# installed tree may be moved to another prefix as a whole.
include(GNUInstallDirs)

set(SORTIVO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/sortivo)
set(SORTIVO_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/sortivo)

function(sortivo_relative_path out from to)
  cmake_path(ABSOLUTE_PATH from BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX})
  cmake_path(ABSOLUTE_PATH to BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX})
  file(RELATIVE_PATH relative ${from} ${to})
  set(${out} ${relative} PARENT_SCOPE)
endfunction()

sortivo_relative_path(SORTIVO_DATA_FROM_BIN ${CMAKE_INSTALL_BINDIR} ${SORTIVO_INSTALL_DATADIR})
sortivo_relative_path(SORTIVO_MODULES_FROM_BIN ${CMAKE_INSTALL_BINDIR} ${SORTIVO_INSTALL_MODULEDIR})
sortivo_relative_path(SORTIVO_BIN_FROM_MODULES ${SORTIVO_INSTALL_MODULEDIR} ${CMAKE_INSTALL_BINDIR})
