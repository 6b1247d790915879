# Installation (cmake --install, GNUInstallDirs) and the Debian package (CPack).
include(GNUInstallDirs)

install(TARGETS dpm dpm-cli dpm-meter dpm-agent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The program looks for its data beside itself, then in ../share/dpm.
install(FILES src/records/data.vts DESTINATION ${CMAKE_INSTALL_DATADIR}/dpm)
install(FILES packaging/io.github.dpm.dpm.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(packaging/io.github.dpm.dpm.metainfo.xml.in
  ${PROJECT_BINARY_DIR}/io.github.dpm.dpm.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/io.github.dpm.dpm.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/icons/dpm.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES packaging/icons/dpm-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME dpm.png)
endforeach()

# The Debian package's maintainer and revision, named by its changelog too.
set(DPM_MAINTAINER "dpm maintainers <maintainers@dpm.github.io>")
set(DPM_DEBIAN_REVISION 1)
set(DPM_DEBIAN_VERSION ${PROJECT_VERSION}-${DPM_DEBIAN_REVISION})
# Debian wants the manual pages and the changelog compressed, reproducibly
# (gzip -9n: no name, no time stamp); the target dpm_docs makes them.
configure_file(packaging/changelog.Debian.in ${PROJECT_BINARY_DIR}/changelog.Debian @ONLY)
find_program(GZIP gzip REQUIRED)
set(DPM_GZ_DOCS)
foreach(source packaging/man/dpm.1 packaging/man/dpm-cli.1 packaging/man/dpm-meter.1
    packaging/man/dpm-agent.1 ${PROJECT_BINARY_DIR}/changelog.Debian)
  get_filename_component(name ${source} NAME)
  get_filename_component(source ${source} ABSOLUTE BASE_DIR ${PROJECT_SOURCE_DIR})
  set(gz ${PROJECT_BINARY_DIR}/docs/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
    COMMAND ${GZIP} -9n -c ${source} > ${gz}
    DEPENDS ${source})
  list(APPEND DPM_GZ_DOCS ${gz})
endforeach()
add_custom_target(dpm_docs ALL DEPENDS ${DPM_GZ_DOCS})
foreach(page dpm dpm-cli dpm-meter dpm-agent)
  install(FILES ${PROJECT_BINARY_DIR}/docs/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${PROJECT_BINARY_DIR}/docs/changelog.Debian.gz packaging/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/dpm-cli.bash-completion
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME dpm-cli)

# Everything the rules here install, without the tests: what scripts/package builds.
add_custom_target(dpm_installed)
add_dependencies(dpm_installed dpm dpm-cli dpm-meter dpm-agent dpm_docs)
if(TARGET dpm_translations)
  add_dependencies(dpm_installed dpm_translations)
endif()

# The agent: its service and its configuration (a conffile dpkg keeps on upgrade).
install(FILES packaging/dpm-agent.service DESTINATION lib/systemd/system)
# /etc whatever the prefix: the service reads /etc/dpm/dpm-agent.toml.
install(FILES packaging/dpm-agent.toml DESTINATION /etc/dpm)
file(WRITE ${PROJECT_BINARY_DIR}/conffiles "/etc/dpm/dpm-agent.toml\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/conffiles)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dpm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${DPM_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${DPM_DEBIAN_REVISION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Service and data tool for a three-phase digital power meter")
set(CPACK_PACKAGE_DESCRIPTION
  "Polls a three-phase power meter over Modbus RTU (serial or TCP) into grids,
a history and a trend chart; reads harmonics and waveforms, stored records and
parameters; exports to Excel. Includes dpm-cli and the virtual meter dpm-meter.
To open serial ports the user must be in the dialout group.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Beyond the libraries: the X11 platform plugin, the CJK font every caption
# needs, and Qt's own texts in Chinese.
# libxlsxwriter is loaded at run time, so no library dependency names it:
# its Debian package (libxlsxwriter4 for libxlsxwriter.so.4) is named here.
string(REGEX REPLACE "^lib(.*)\\.so\\.([0-9]+).*$" "lib\\1\\2" XLSXWRITER_PACKAGE
  ${XLSXWRITER_RUNTIME_NAME})
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, fonts-noto-cjk, qt6-translations-l10n, ${XLSXWRITER_PACKAGE}")
include(CPack)
