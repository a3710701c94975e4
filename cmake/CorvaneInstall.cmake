# Installation and the Debian package (cpack -G DEB); both come from the same
# install rules. Layout under the prefix:
#   <appdir>/corvane                the executable (appdir: libexec/corvane)
#   <appdir>/models/                the bundled PII model, found beside the
#                                   executable's real path
#   <appdir>/libonnxruntime.so.1    ONNX Runtime (not in Debian), found
#                                   through the executable's $ORIGIN run path
#   bin/corvane                     a relative link to <appdir>/corvane
#   share/bash-completion/completions/corvane
#   share/man/man1/corvane.1.gz     written from the executable's usage text
#   <unitdir>/corvane.service       the systemd user unit: lib/systemd/user
#                                   for the /usr prefix (a package), else
#                                   share/systemd/user (~/.local, /usr/local)
include(GNUInstallDirs)
# Installing (and cpack, which installs) takes the build as it is: the tests
# package a finished build while it runs, and must not rebuild it.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(CORVANE_INSTALL_APPDIR "${CMAKE_INSTALL_LIBEXECDIR}/corvane" CACHE STRING
    "Folder under the prefix for the executable, its model and ONNX Runtime")
# The PAM service of the owner authentication, installed as
# <sysconfdir>/pam.d/corvane (/etc/pam.d for the /usr prefix; the package
# lists it as a configuration file). PAM reads services only from /etc/pam.d,
# so a home installation offers the system authentication only once the file
# is copied there; empty installs none.
set(CORVANE_PAM_SERVICE_FILE "${CMAKE_SOURCE_DIR}/platform/corvane.pam" CACHE FILEPATH
    "PAM service file to install as pam.d/corvane")

# The installed executable finds ONNX Runtime beside itself; the build keeps
# its run path into .deps.
set_target_properties(corvane PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS corvane RUNTIME DESTINATION ${CORVANE_INSTALL_APPDIR})
install(FILES ${CORVANE_ORT_LIB_DIR}/libonnxruntime.so.1 DESTINATION ${CORVANE_INSTALL_APPDIR})
install(DIRECTORY ${CORVANE_MODEL_SOURCE_DIR}/ DESTINATION ${CORVANE_INSTALL_APPDIR}/models)

# bin/corvane: a relative link made in the build tree and installed as a link,
# so the tree can move (DESTDIR, a package) and /proc/self/exe still names
# the real executable beside its models.
file(RELATIVE_PATH CORVANE_BIN_LINK_TARGET
     /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CORVANE_INSTALL_APPDIR}/corvane)
set(CORVANE_BIN_LINK ${CMAKE_CURRENT_BINARY_DIR}/install/corvane)
file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/install)
file(CREATE_LINK ${CORVANE_BIN_LINK_TARGET} ${CORVANE_BIN_LINK} SYMBOLIC)
install(FILES ${CORVANE_BIN_LINK} DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES cli/corvane-completion.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        RENAME corvane)

# The man page, from the built executable's own usage text.
set(CORVANE_MANPAGE ${CMAKE_CURRENT_BINARY_DIR}/corvane.1.gz)
add_custom_command(OUTPUT ${CORVANE_MANPAGE}
  COMMAND ${CMAKE_COMMAND} -DCORVANE_EXE=$<TARGET_FILE:corvane>
          -DTEMPLATE=${PROJECT_SOURCE_DIR}/packaging/corvane.1.in
          -DOUTPUT=${CORVANE_MANPAGE} -DVERSION=${PROJECT_VERSION}
          -DAPPDIR=${CORVANE_INSTALL_APPDIR}
          -P ${PROJECT_SOURCE_DIR}/packaging/generate_manpage.cmake
  DEPENDS corvane ${PROJECT_SOURCE_DIR}/packaging/corvane.1.in
          ${PROJECT_SOURCE_DIR}/packaging/generate_manpage.cmake
  COMMENT "Writing the man page from the usage text")
add_custom_target(corvane_manpage ALL DEPENDS ${CORVANE_MANPAGE})
install(FILES ${CORVANE_MANPAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The user unit names the executable by its installed path, which is known
# only at install time (cmake --install --prefix, a package's /usr), so it
# is written then.
# Installs into different prefixes may run at once (a package is built while
# a test installs), so each writes its unit in a folder of its own.
install(CODE "
  set(CORVANE_UNIT_EXEC \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/corvane\")
  if(\"\${CMAKE_INSTALL_PREFIX}\" STREQUAL \"/usr\")
    set(corvane_unit_dir \"lib/systemd/user\")
  else()
    set(corvane_unit_dir \"${CMAKE_INSTALL_DATADIR}/systemd/user\")
  endif()
  string(MD5 corvane_unit_key \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(corvane_unit \"${CMAKE_CURRENT_BINARY_DIR}/install/\${corvane_unit_key}/corvane.service\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/corvane.service.in\" \"\${corvane_unit}\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${corvane_unit_dir}\" TYPE FILE
       FILES \"\${corvane_unit}\")
")

if(CORVANE_PAM_SERVICE_FILE)
  install(FILES ${CORVANE_PAM_SERVICE_FILE}
          DESTINATION ${CMAKE_INSTALL_FULL_SYSCONFDIR}/pam.d RENAME corvane)
endif()

# The Debian package. Dependencies on Debian's runtime libraries come from
# dpkg-shlibdeps; ONNX Runtime travels inside the package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "local redacting proxy for LLM APIs")
set(CPACK_PACKAGE_DESCRIPTION
    "Corvane runs on your own computer between AI agents or developer tools and remote LLM APIs. Before a request leaves the computer it replaces personal data and secrets with placeholder labels (an on-device PII model, regular expressions and keywords), and it restores them in the answer. Includes a systemd user unit and the ONNX Runtime library it needs.")
set(CPACK_PACKAGE_CONTACT "Corvane maintainers <maintainers@corvane.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CORVANE_ORT_LIB_DIR})
set(CPACK_STRIP_FILES ON)
# Installing through DESTDIR keeps CMAKE_INSTALL_PREFIX at /usr while the
# rules run, so the unit names /usr/bin/corvane and not the staging folder.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(CORVANE_PAM_SERVICE_FILE)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/install/conffiles "/etc/pam.d/corvane\n")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_BINARY_DIR}/install/conffiles)
endif()
include(CPack)
