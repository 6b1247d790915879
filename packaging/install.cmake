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
install(FILES packaging/man/dpm.1 packaging/man/dpm-cli.1 packaging/man/dpm-meter.1
  packaging/man/dpm-agent.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The agent: its service and its configuration (a conffile dpkg keeps on upgrade).
install(FILES packaging/dpm-agent.service DESTINATION lib/systemd/system)
# /etc whatever the prefix: the service reads /etc/dpm/dpm-agent.toml.
install(FILES packaging/dpm-agent.toml DESTINATION /etc/dpm)
file(WRITE ${PROJECT_BINARY_DIR}/conffiles "/etc/dpm/dpm-agent.toml\n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/conffiles)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dpm)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "dpm maintainers <dpm@localhost>")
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
