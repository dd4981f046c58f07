# The Debian package (scripts/package.sh): the programs, their manual pages compressed as
# Debian keeps them, and the copyright and changelog files, built with CPack's DEB
# generator. The package's extra files are a component of their own, left out of a plain
# `cmake --install`, which keeps the manual pages uncompressed.
set(QM_DEB_DIR ${PROJECT_BINARY_DIR}/packaging)
set(QM_DEB_FILES)
foreach(page quillmere quillmere-samples)
  add_custom_command(
    OUTPUT ${QM_DEB_DIR}/${page}.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/man/${page}.1 ${QM_DEB_DIR}/${page}.1
    COMMAND gzip -9nf ${QM_DEB_DIR}/${page}.1
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${page}.1
    COMMENT "Compressing the manual page ${page}.1")
  list(APPEND QM_DEB_FILES ${QM_DEB_DIR}/${page}.1.gz)
endforeach()
add_custom_command(
  OUTPUT ${QM_DEB_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/changelog ${QM_DEB_DIR}/changelog
  COMMAND gzip -9nf ${QM_DEB_DIR}/changelog
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
  COMMENT "Compressing the Debian changelog")
list(APPEND QM_DEB_FILES ${QM_DEB_DIR}/changelog.gz)
add_custom_target(qm_debian_files ALL DEPENDS ${QM_DEB_FILES})

install(FILES ${QM_DEB_DIR}/quillmere.1.gz ${QM_DEB_DIR}/quillmere-samples.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${QM_DEB_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillmere)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs and the package's own files; the uncompressed manual pages stay out.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};programs;/"
                                 "${PROJECT_BINARY_DIR};${PROJECT_NAME};debian;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CONTACT "quillmere developers <quillmere@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reader for the back issues of the Quillmere disk magazine")
# CPack puts the summary first and indents every line; an empty line becomes " .".
set(CPACK_PACKAGE_DESCRIPTION
    "A full-screen, keyboard-driven reader for the twelve back issues of
Quillmere, a disk magazine about books and reading. It shows a title
screen, a menu of the issues, each issue's table of contents and a pager
for its articles on an 80x25 screen in the colours of a PC text display.

The issues are plain text files in the current directory and do not come
with the package; quillmere-samples writes a made-up set to try it on.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from dpkg-shlibdeps (dpkg-dev); CPack finds the programs with file(1).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The speaker's tones go to ALSA when its library can be loaded at run time.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS libasound2)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
