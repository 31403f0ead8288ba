# The Debian package: `make package` (or `cpack -G DEB` in the build folder) packs what
# `cmake --install` installs (the program, the promotion pictures, the desktop entry, the icon
# and the AppStream file) under /usr. The libraries the program links to are found by
# dpkg-shlibdeps from the binary itself; the Qt plugins it loads at run time (the SQLite driver,
# the WebP and TIFF readers) are named here because no binary links to them.
# Packing installs what is built already (`make package` builds first): the packaging step
# does not rebuild every test and benchmark on its own.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME glimmerbook)
set(CPACK_PACKAGE_VENDOR "Glimmerbook")
set(CPACK_PACKAGE_CONTACT "Glimmerbook developers <maintainers@glimmerbook.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo album manager")
set(CPACK_PACKAGE_DESCRIPTION
    "Glimmerbook keeps photos in albums: ordinary folders of pictures shown as pages of\n"
    "thumbnails from a catalogue. It downloads cameras and memory cards, renames and moves\n"
    "photos, shows them with filters and a slide show, keeps notes in the photos, and makes\n"
    "e-mail copies, web galleries, FTP uploads and printed contact sheets.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-image-formats-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-dejavu-core, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "libqt6sql6-psql")
include(CPack)

# Installs the package into a fresh root and starts the installed program headless to its main
# window; skipped (exit code 77) when not run as root or without dpkg.
add_test(NAME tst_debianpackage
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/../tests/package/test-package.sh ${CMAKE_BINARY_DIR})
set_tests_properties(tst_debianpackage PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240 LABELS package)
