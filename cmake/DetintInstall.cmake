# What `cmake --install` puts in place, and the Debian package CPack makes of it: the two programs,
# the window's desktop entry, icon and AppStream metadata, the manual pages, detint-cli's message
# catalogue and the copyright file.
# Tests, benchmarks and the static libraries of the build are never installed; the shared library
# of library/, its headers and the Python module of python/ go in packages of their own.
#
# The icon's PNGs are committed; after a change to resources/detint.svg render them again with
#   for s in 48 256; do rsvg-convert -w $s -h $s resources/detint.svg -o resources/detint-$s.png; done
# (rsvg-convert is in Debian's librsvg2-bin).
include(GNUInstallDirs)

# Manual pages are installed compressed, as Debian's are.
function(detint_install_manual page)
  set(source ${PROJECT_SOURCE_DIR}/docs/${page})
  set(compressed ${PROJECT_BINARY_DIR}/man/${page}.gz)
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PROJECT_BINARY_DIR}/man/${page}
    COMMAND gzip -9 -n -f ${PROJECT_BINARY_DIR}/man/${page}
    DEPENDS ${source}
    VERBATIM
  )
  string(MAKE_C_IDENTIFIER "manual_${page}" target)
  add_custom_target(${target} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

if(TARGET detint)
  install(TARGETS detint RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES resources/detint.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES resources/org.example.detint.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES resources/detint.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
  foreach(size 48 256)
    install(FILES resources/detint-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME detint.png)
  endforeach()
  detint_install_manual(detint.1)
endif()
if(TARGET detint-cli)
  install(TARGETS detint-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Its messages in Japanese, compiled from po/ja.po (base/CMakeLists.txt).
  install(FILES ${DETINT_JA_MO} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/ja/LC_MESSAGES)
  detint_install_manual(detint-cli.1)
endif()

# The licence, in Debian's machine-readable copyright format: share/doc/detint/copyright, where
# Debian looks for a package's copyright file.
install(FILES resources/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# `cpack -G DEB` in the build folder: detint_VERSION_ARCH.deb, installing under /usr, its library
# dependencies found by dpkg-shlibdeps (Debian's dpkg-dev).
set(DETINT_MAINTAINER "detint maintainers <maintainers@users.noreply.c-seed-44368936.example>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME detint)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DETINT_MAINTAINER})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "remove a tinted overlay or filter from BMP pictures")
set(CPACK_PACKAGE_DESCRIPTION "detint undoes a colour cast on a BMP picture that was altered in linear
light, either by an additive overlay (a tinted transparent sheet) or by a
multiplicative filter. It estimates the colour and transparency of the sheet
or filter from the picture's white and black points, under the sRGB curve or
a display's measured gamma, and corrects every pixel. The package holds the
window, detint, and the batch command line tool, detint-cli.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DETINT_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The fonts the window's Tahoma falls back to; it still runs without them.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, fonts-ipafont-gothic")

# One package for the programs (the component of every install without one), and beside it the
# shared library, its development files and the Python module, each its own Debian package.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME detint)
set(version_dep "(= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libdetint${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The library reads every format but BMP through the libvips module the programs' package holds.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "detint ${version_dep}")
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION "detint's removal of a tinted overlay or filter, as a shared library
The estimate, the removal and the detection of detint on pictures in memory,
and picture files read, written and corrected as detint-cli corrects them.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libdetint-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libdetint${PROJECT_VERSION_MAJOR} ${version_dep}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION "development files of detint's library
The headers of libdetint, its CMake package (find_package(detint), the target
detint::detint) and its pkg-config file.")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-detint)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# libdetint is the package's own; the module needs it, NumPy and the Python it was built for.
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS OFF)
if(DEFINED DETINT_PYTHON_VERSION)
  set(python_dep ", python3 (>= ${DETINT_PYTHON_VERSION}), python3 (<< ${DETINT_PYTHON_VERSION_NEXT})")
endif()
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "libdetint${PROJECT_VERSION_MAJOR} ${version_dep}, python3-numpy${python_dep}")
# The compiled copies Python leaves beside the modules are removed with the package.
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/python3-detint/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "detint's removal of a tinted overlay or filter, for Python 3
The module detint: detection, estimates and removals on NumPy arrays, and
picture files corrected as detint-cli corrects them.")
include(CPack)
