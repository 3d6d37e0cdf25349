# Debian packages (cpack -G DEB in the build folder): "peraview-server" (the service with its
# systemd unit, its own user and a default configuration) and "peraview" (the application with
# its desktop entry, icon and link handler), one install() block each.
set(PV_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)

# ---- peraview-server ----
install(TARGETS peraview-server RUNTIME DESTINATION bin COMPONENT server)
install(FILES ${PV_PACKAGING_DIR}/server/peraview-server.service DESTINATION lib/systemd/system COMPONENT server)
install(FILES ${PV_PACKAGING_DIR}/server/server.toml DESTINATION /etc/peraview-server COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/server/peraview-server.example.toml DESTINATION share/doc/peraview-server
        COMPONENT server)

# ---- peraview ----
# The program and the application library come with the host program (host/program); until it
# is built, the package holds the desktop integration only.
if(TARGET peraview)
  # The application library lives in a folder of its own, found from the program.
  set_target_properties(peraview PROPERTIES INSTALL_RPATH "$ORIGIN/../lib/peraview")
  install(TARGETS peraview RUNTIME DESTINATION bin COMPONENT app)
endif()
if(TARGET app)
  install(TARGETS app LIBRARY DESTINATION lib/peraview COMPONENT app)
endif()
install(FILES ${PV_PACKAGING_DIR}/peraview/peraview.desktop DESTINATION share/applications COMPONENT app)
install(FILES ${PV_PACKAGING_DIR}/peraview/peraview.svg DESTINATION share/icons/hicolor/scalable/apps COMPONENT app)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VENDOR "Peraview")
set(CPACK_PACKAGE_CONTACT "Peraview maintainers <maintainers@peraview.invalid>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL server app)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME peraview-server)
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "Peraview service: signaling and accounts\n The self-hostable service of the Peraview remote-support application: signaling over\n WSS, the account API over HTTPS, TURN credentials for a coturn relay; SQLite on one machine,\n PostgreSQL and Redis for several nodes.")
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_SUGGESTS "coturn, postgresql, redis-server")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    "${PV_PACKAGING_DIR}/server/postinst;${PV_PACKAGING_DIR}/server/prerm;${PV_PACKAGING_DIR}/server/postrm;${PV_PACKAGING_DIR}/server/conffiles")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_APP_PACKAGE_NAME peraview)
set(CPACK_COMPONENT_APP_DESCRIPTION
    "Peraview remote support\n Show your screen to someone who helps, or view and drive another installation's screen:\n device IDs, one-time passwords, an end-to-end encrypted WebRTC session.")
set(CPACK_DEBIAN_APP_PACKAGE_SECTION x11)

include(CPack)
