# The pages the shell serves (AXO_KATALOG_INTERFEJSU, compiled into the shell and installed).
# A release build serves build/interfejs: a copy of the interface in which each window loads one
# module bundled by esbuild, with its source map (skrypty/spakuj-interfejs.js, from the npm
# packages that skrypty/instaluj.sh installs). A Debug build serves the source directory's plain
# modules, so an edited page shows on the next reload without a build.

set(AXO_ZRODLA_INTERFEJSU ${PROJECT_SOURCE_DIR}/apps/windows/interfejs)

if(CMAKE_BUILD_TYPE STREQUAL "Debug" OR AXO_SANITYZATORY OR AXO_FUZZ)
  set(AXO_PACZKI_DOMYSLNIE OFF)
else()
  set(AXO_PACZKI_DOMYSLNIE ON)
endif()
option(AXO_PACZKI_INTERFEJSU "Serve the interface with one bundled module per window"
       ${AXO_PACZKI_DOMYSLNIE})

if(NOT AXO_PACZKI_INTERFEJSU)
  set(AXO_KATALOG_INTERFEJSU ${AXO_ZRODLA_INTERFEJSU})
  return()
endif()

find_program(AXO_NODE node)
set(AXO_ESBUILD ${PROJECT_SOURCE_DIR}/node_modules/esbuild/package.json)
if(NOT AXO_NODE OR NOT EXISTS ${AXO_ESBUILD})
  message(FATAL_ERROR "The interface is bundled with esbuild from node_modules: run "
    "skrypty/instaluj.sh (npm ci) first, or configure with -DAXO_PACZKI_INTERFEJSU=OFF to serve "
    "the plain modules.")
endif()

set(AXO_KATALOG_INTERFEJSU ${CMAKE_BINARY_DIR}/interfejs)
set(AXO_SKRYPT_PACZEK ${PROJECT_SOURCE_DIR}/skrypty/spakuj-interfejs.js)
# Every file of the interface but its tests: a change to any of them writes the copy again.
file(GLOB_RECURSE AXO_PLIKI_INTERFEJSU CONFIGURE_DEPENDS ${AXO_ZRODLA_INTERFEJSU}/*)
list(FILTER AXO_PLIKI_INTERFEJSU EXCLUDE REGEX "/apps/windows/interfejs/testy/")
set(AXO_ZNACZNIK_INTERFEJSU ${CMAKE_BINARY_DIR}/interfejs.znacznik)
add_custom_command(OUTPUT ${AXO_ZNACZNIK_INTERFEJSU}
  COMMAND ${AXO_NODE} ${AXO_SKRYPT_PACZEK} ${AXO_ZRODLA_INTERFEJSU} ${AXO_KATALOG_INTERFEJSU}
  COMMAND ${CMAKE_COMMAND} -E touch ${AXO_ZNACZNIK_INTERFEJSU}
  DEPENDS ${AXO_PLIKI_INTERFEJSU} ${AXO_SKRYPT_PACZEK} ${AXO_ESBUILD}
  COMMENT "Interfejs w paczkach: ${AXO_KATALOG_INTERFEJSU}"
  VERBATIM)
add_custom_target(interfejs ALL DEPENDS ${AXO_ZNACZNIK_INTERFEJSU})
