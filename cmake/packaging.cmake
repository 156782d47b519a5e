# Install layout of the client and its packages (cmake --install; CPack DEB and TGZ).
#
#   bin/OstrelMonitor
#   share/ostrelmonitor/sounds/*.wav, share/ostrelmonitor/ostrel-icon.ico
#   share/applications/io.ostrel.OstrelMonitor.desktop            (not on Windows)
#   share/metainfo/io.ostrel.OstrelMonitor.metainfo.xml           (not on Windows)
#   share/icons/hicolor/{scalable,16x16,...,256x256}/apps/io.ostrel.OstrelMonitor.{svg,png}
#
# The client finds share/ostrelmonitor from its own directory (paths::bundle_dir), so the
# two directory names are fixed here rather than taken from GNUInstallDirs. Only the
# client and its data have install rules: the simulator, the shots tool, the tests and
# the benchmarks are never installed. scripts/package.sh builds the packages;
# scripts/build-windows.sh the Windows zip (bin/ there also holds the DLLs and plugins).

set(OSTREL_APP_ID "io.ostrel.OstrelMonitor")
set(OSTREL_HOMEPAGE "https://ostrel.io/" CACHE STRING "Home page named by the package and its metadata")
set(OSTREL_PACKAGE_MAINTAINER "Ostrel <dev@ostrel.io>" CACHE STRING "Maintainer field of the packages")

# The release date of the metadata is the day of the build (SOURCE_DATE_EPOCH when set).
string(TIMESTAMP OSTREL_RELEASE_DATE "%Y-%m-%d" UTC)
set(OSTREL_METAINFO ${PROJECT_BINARY_DIR}/${OSTREL_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/assets/linux/${OSTREL_APP_ID}.metainfo.xml.in ${OSTREL_METAINFO} @ONLY)

install(TARGETS OstrelMonitor RUNTIME DESTINATION bin)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/sounds DESTINATION share/ostrelmonitor)
install(FILES ${PROJECT_SOURCE_DIR}/assets/ostrel-icon.ico DESTINATION share/ostrelmonitor)
if(NOT WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/linux/${OSTREL_APP_ID}.desktop DESTINATION share/applications)
  install(FILES ${OSTREL_METAINFO} DESTINATION share/metainfo)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/${OSTREL_APP_ID}.svg
        DESTINATION share/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icons/${OSTREL_APP_ID}-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME ${OSTREL_APP_ID}.png)
endforeach()

set(CPACK_PACKAGE_NAME ostrelmonitor)
set(CPACK_PACKAGE_VENDOR "Ostrel")
set(CPACK_PACKAGE_CONTACT "${OSTREL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${OSTREL_HOMEPAGE}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "live feed of scored market news")
# The long description, wrapped as Debian control files want it.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "OstrelMonitor is a desktop client that shows a live feed of market news pushed"
  "by a relay server, each item scored by impact and coloured by sentiment. It"
  "filters items by impact, topic and saved filter sentences, sounds an alert for"
  "the items that matter, reads headlines aloud, opens an item's full article"
  "inside the feed, keeps every item in a text journal and a spreadsheet workbook,"
  "and searches the relay's history. It speaks Portuguese, English and Spanish, in"
  "a light or a dark theme.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/dist)
set(CPACK_PACKAGE_FILE_NAME "ostrelmonitor-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
string(TOLOWER "${CPACK_PACKAGE_FILE_NAME}" CPACK_PACKAGE_FILE_NAME)
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

# Debian: ostrelmonitor_<version>_<arch>.deb, installed under /usr. The libraries come
# from the built binary (dpkg-shlibdeps); the data packages are what it loads at run
# time: espeak-ng's voices, the fonts it draws text and emoji with, and the certificate
# authorities for https relays.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "espeak-ng-data, fonts-noto-color-emoji, fonts-dejavu-core | fonts-noto-core, ca-certificates")
# The toolkit's own texts (dialog buttons) in Portuguese and Spanish.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n")

include(CPack)
