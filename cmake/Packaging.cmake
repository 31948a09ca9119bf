# The Debian package `orvane`: everything `cmake --install` puts in place (the programs, the
# window's desktop entry, icon and polkit action, the manual pages, the bash completion, the
# metainfo and the changelog), under /usr. Built from a build folder with `cpack -G DEB`;
# scripts/test-package.sh installs and removes it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Orvane)
set(CPACK_PACKAGE_CONTACT ${ORVANE_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "copy a CFast or SD card into an image file, and an image back onto a card")
set(CPACK_PACKAGE_DESCRIPTION
    "Orvane Backup & Recovery copies a removable memory card, a CFast or an SD card,
sector by sector into an image file (the backup), and writes such an image back
onto a card (the recovery), raw or as a one-entry ZIP archive, with read-back
verification. It reads images as raw, ZIP, gzip, xz, zstd and bzip2 files.
.
This package holds the window (orvane, which asks for administrator rights
through polkit) and orvane-cli for scripted imaging.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link, as dpkg-shlibdeps finds them; pkexec for the window's
# request for rights; libsystemd0, which the sleep hold loads when it is taken (without it a
# run goes on unheld), so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec, libsystemd0")
# Every component (the polkit action is one of its own) goes into the one package.
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
