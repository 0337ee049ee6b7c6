# What `cmake --install` puts where, in one of two layouts:
#
#   portable (default)    everything in the prefix itself: the programs,
#                         quorvat.conf, the desktop entry and the icon side by
#                         side, as in the build tree's bin/;
#   QUORVAT_PACOTE=ON     the system's folders, for the Debian package:
#                         <prefix>/bin, /etc/quorvat/quorvat.conf,
#                         <prefix>/share/{applications,icons,man,doc,metainfo,
#                         bash-completion}.
#
# Every installed program is named in QUORVAT_PROGRAMAS. A new one joins by
# adding its target here and writing its manual page as
# packaging/man/<program>.1.in (the package layout refuses a program without one).

set(QUORVAT_PROGRAMAS quorvat korini quorvat-desfazer)

set(_pacote ${CMAKE_SOURCE_DIR}/packaging)

if(NOT QUORVAT_PACOTE)
  install(TARGETS ${QUORVAT_PROGRAMAS} RUNTIME DESTINATION .)
  install(FILES ${_pacote}/quorvat.conf ${_pacote}/quorvat.desktop ${_pacote}/quorvat.svg DESTINATION .)
  return()
endif()

include(GNUInstallDirs)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS ${QUORVAT_PROGRAMAS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The programs look for /etc/quorvat/quorvat.conf whatever the prefix. It
# holds the database password: readable by the group quorvat alone, whose
# members run the programs (the group and the file's statoverride come from
# packaging/postinst; until then the file is root's alone).
install(FILES ${_pacote}/quorvat.conf DESTINATION /etc/quorvat
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ)

install(FILES ${_pacote}/quorvat.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pacote}/quorvat.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages and the changelog are installed gzip-compressed (-n: no name
# or time stamp inside, so the same source gives the same bytes).
find_program(QUORVAT_GZIP gzip REQUIRED)
set(_comprimidos)
function(quorvat_comprimir fonte destino)
  add_custom_command(
    OUTPUT ${destino}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${fonte} ${destino}
    COMMAND ${QUORVAT_GZIP} -9nf ${destino}
    DEPENDS ${fonte}
    COMMENT "Compressing ${destino}.gz"
    VERBATIM)
endfunction()

# Each page is written in English and in Brazilian Portuguese from its one
# source, packaging/man/<program>.1.in (see gerar-manual.cmake there); man
# shows the Portuguese one under LANG=pt_BR.*.
set(_idiomas_manual en pt_BR)
foreach(_programa IN LISTS QUORVAT_PROGRAMAS)
  set(_fonte ${_pacote}/man/${_programa}.1.in)
  if(NOT EXISTS ${_fonte})
    message(FATAL_ERROR "${_programa} is installed but has no manual page (${_fonte})")
  endif()
  foreach(_idioma IN LISTS _idiomas_manual)
    set(_pagina ${CMAKE_BINARY_DIR}/man/fonte/${_idioma}/${_programa}.1)
    set(_comprimida ${CMAKE_BINARY_DIR}/man/${_idioma}/${_programa}.1)
    add_custom_command(
      OUTPUT ${_pagina}
      COMMAND ${CMAKE_COMMAND} -DFONTE=${_fonte} -DSAIDA=${_pagina} -DIDIOMA=${_idioma}
              -DVERSAO=${PROJECT_VERSION} -DDATA=${QUORVAT_DATA_VERSAO} -DMANTENEDOR=${QUORVAT_MANTENEDOR}
              -P ${_pacote}/man/gerar-manual.cmake
      DEPENDS ${_fonte} ${_pacote}/man/gerar-manual.cmake
      COMMENT "Writing the ${_idioma} manual page of ${_programa}"
      VERBATIM)
    quorvat_comprimir(${_pagina} ${_comprimida})
    list(APPEND _comprimidos ${_comprimida}.gz)
    if(_idioma STREQUAL "en")
      set(_pasta_manual ${CMAKE_INSTALL_MANDIR}/man1)
    else()
      set(_pasta_manual ${CMAKE_INSTALL_MANDIR}/${_idioma}/man1)
    endif()
    install(FILES ${_comprimida}.gz DESTINATION ${_pasta_manual})
  endforeach()
endforeach()

# The changelog's latest entry names the version being packaged, and is
# signed by the maintainer the package names.
file(STRINGS ${_pacote}/changelog _primeira LIMIT_COUNT 1)
if(NOT _primeira MATCHES "^quorvat \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${_primeira}\", not with version ${PROJECT_VERSION}")
endif()
file(STRINGS ${_pacote}/changelog _assinatura REGEX "^ -- " LIMIT_COUNT 1)
string(FIND "${_assinatura}" " -- ${QUORVAT_MANTENEDOR}  " _posicao)
if(NOT _posicao EQUAL 0)
  message(FATAL_ERROR "packaging/changelog's first entry is signed \"${_assinatura}\", not by ${QUORVAT_MANTENEDOR}")
endif()
quorvat_comprimir(${_pacote}/changelog ${CMAKE_BINARY_DIR}/doc/changelog)
list(APPEND _comprimidos ${CMAKE_BINARY_DIR}/doc/changelog.gz)
string(SUBSTRING "${QUORVAT_DATA_VERSAO}" 0 4 QUORVAT_ANO_VERSAO)
configure_file(${_pacote}/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/doc/changelog.gz ${CMAKE_BINARY_DIR}/doc/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvat)

# What software centres list (AppStream), named after its component id.
configure_file(${_pacote}/quorvat.metainfo.xml.in ${CMAKE_BINARY_DIR}/metainfo/br.com.quorvat.quorvat.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/metainfo/br.com.quorvat.quorvat.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Bash completion, loaded on demand by bash-completion from this folder.
install(FILES ${_pacote}/completar/korini ${_pacote}/completar/quorvat-desfazer
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

add_custom_target(quorvat_documentos ALL DEPENDS ${_comprimidos})

# The Debian package (cpack -G DEB in the build folder; see scripts/package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvat)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
string(REGEX REPLACE " *<.*" "" CPACK_PACKAGE_VENDOR "${QUORVAT_MANTENEDOR}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUORVAT_MANTENEDOR}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "ICMS rate update for the TEV ERP's Firebird databases")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorvat moves every product, subgroup and special or specific taxation rule
whose ICMS rate or tax burden is 18 % or 19 % to 20.5 % (Bahia's Law
14.629/2023) in the database of a TEV ERP installation, in one transaction,
after a printable preview. It writes the ERP's replication markers and an
audit row. Every update leaves an undo file beside its run log.

The package holds the program (quorvat); korini, a command-line tool that
reads and changes the ERP's enciphered settings files; and quorvat-desfazer,
which undoes an update from its undo file. All read their settings from
/etc/quorvat/quorvat.conf.")
# Libraries the programs link are found by dpkg-shlibdeps; these are loaded
# at run time and so are named here: the Firebird client (dlopen), Qt's
# Brazilian Portuguese translations, the SVG image and icon plugins (the
# icon), and the certificate store the vendor's service is checked against.
# The X11 platform plugin comes with libqt6gui6, which the linked libraries
# already pull in.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfbclient2, qt6-translations-l10n, libqt6svg6, ca-certificates")
# A database given as a plain path is opened by the embedded engine when no
# local server runs. Qt's Wayland plugin only spares XWayland (and brings Qt
# Quick along), so it is merely suggested.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "firebird3.0-server-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-wayland")
# CPack does not mark files under /etc as conffiles by itself.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_pacote}/conffiles)
# The group quorvat and the mode of quorvat.conf: the maintainer scripts make
# them with addgroup (package adduser) and dpkg-statoverride.
list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_pacote}/postinst ${_pacote}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", adduser")
include(CPack)
