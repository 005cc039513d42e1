# Linux backend of the platform layer: GTK 3, WebKitGTK 4.1, libsecret, libnotify, dbusmenu, X11.
# Included by the shell's CMakeLists.txt when the target system is Linux; defines axo_platforma
# and the list of packages that only the backend may use (AXO_PAKIETY_PLATFORMY).

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
pkg_check_modules(LIBNOTIFY REQUIRED IMPORTED_TARGET libnotify)
pkg_check_modules(DBUSMENU REQUIRED IMPORTED_TARGET dbusmenu-glib-0.4)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
set(AXO_PAKIETY_PLATFORMY PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::LIBSECRET
  PkgConfig::LIBNOTIFY PkgConfig::DBUSMENU PkgConfig::X11)

file(GLOB_RECURSE AXO_PLATFORMA_ZRODLA CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
list(FILTER AXO_PLATFORMA_ZRODLA EXCLUDE REGEX "/system/")  # those are axo_system's
add_library(axo_platforma STATIC ${AXO_PLATFORMA_ZRODLA}
  ${CMAKE_CURRENT_SOURCE_DIR}/platforma/magazyn_systemowy.hpp)
target_compile_definitions(axo_platforma PUBLIC AXO_KATALOG_INTERFEJSU="${AXO_KATALOG_INTERFEJSU}")
target_link_libraries(axo_platforma PUBLIC axo_lib ${AXO_PAKIETY_PLATFORMY})
