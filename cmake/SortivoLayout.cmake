# The installed layout (GNU install directories below CMAKE_INSTALL_PREFIX):
#   bin/                   sortivo, sortivo-cli
#   lib/ARCH/sortivo/      SVOExt.so (lib/sortivo where the compiler has no
#                          multiarch folder)
#   share/sortivo/         sortivo.cfg, readme_Eng.txt, regexp_syntax.html
#   share/applications/    sortivo.desktop
#   share/metainfo/        the AppStream data of the GUI program
#   share/icons/hicolor/   the program icon, 16 to 256 pixels and scalable
#   share/man/man1/        sortivo.1.gz, sortivo-cli.1.gz
#   share/doc/PACKAGE/     copyright, changelog.gz (one folder per package)
# The programs find their folders by the relative paths computed here, so the
# installed tree may be moved to another prefix as a whole.
include(GNUInstallDirs)

set(SORTIVO_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/sortivo)
# The module is private to the program. In the multiarch folder, as Debian
# keeps such modules; a module directly below /usr/lib would make the
# package call ldconfig for a library nobody links.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(SORTIVO_INSTALL_MODULEDIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/sortivo)
else()
  set(SORTIVO_INSTALL_MODULEDIR ${CMAKE_INSTALL_LIBDIR}/sortivo)
endif()

function(sortivo_relative_path out from to)
  cmake_path(ABSOLUTE_PATH from BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX})
  cmake_path(ABSOLUTE_PATH to BASE_DIRECTORY ${CMAKE_INSTALL_PREFIX})
  file(RELATIVE_PATH relative ${from} ${to})
  set(${out} ${relative} PARENT_SCOPE)
endfunction()

sortivo_relative_path(SORTIVO_DATA_FROM_BIN ${CMAKE_INSTALL_BINDIR} ${SORTIVO_INSTALL_DATADIR})
sortivo_relative_path(SORTIVO_MODULES_FROM_BIN ${CMAKE_INSTALL_BINDIR} ${SORTIVO_INSTALL_MODULEDIR})
sortivo_relative_path(SORTIVO_BIN_FROM_MODULES ${SORTIVO_INSTALL_MODULEDIR} ${CMAKE_INSTALL_BINDIR})
