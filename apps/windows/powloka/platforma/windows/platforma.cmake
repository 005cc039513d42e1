# Windows backend of the platform layer, cross-built with mingw-w64 and tested under wine.
# Included by the shell's CMakeLists.txt when the target system is Windows.
#
# The WebView2 window shell and Windows builds of libsodium and libcurl are not part of this
# configuration yet (docs/windows.md): it builds the backend's Win32 facilities, the shared code
# that needs neither library (UTF-8, settings, log), and the tests of both (testy/windows).

# nlohmann/json is header-only: use Debian's copy through a folder that holds only it, so that
# the host's other headers never shadow the cross toolchain's.
find_path(AXO_NLOHMANN_JSON nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(AXO_NAGLOWKI_JSON ${CMAKE_BINARY_DIR}/naglowki-json)
file(MAKE_DIRECTORY ${AXO_NAGLOWKI_JSON})
file(CREATE_LINK ${AXO_NLOHMANN_JSON}/nlohmann ${AXO_NAGLOWKI_JSON}/nlohmann SYMBOLIC)

set(AXO_PAKIETY_PLATFORMY "")

# Shared code that needs neither libsodium nor libcurl.
add_library(axo_lib_podstawa STATIC
  ${CMAKE_CURRENT_SOURCE_DIR}/klucz/utf8.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/lib/dziennik.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/lib/ustawienia.cpp)
target_include_directories(axo_lib_podstawa PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(axo_lib_podstawa SYSTEM PUBLIC ${AXO_NAGLOWKI_JSON})
target_compile_definitions(axo_lib_podstawa PUBLIC
  AXO_DOMYSLNY_ADRES_RDZENIA="${AXO_DOMYSLNY_ADRES_RDZENIA}"
  AXO_WERSJA="${PROJECT_VERSION}")
target_link_libraries(axo_lib_podstawa PUBLIC axo_system)

# The Win32 facilities (everything in this folder but system/, which is axo_system).
file(GLOB AXO_PLATFORMA_ZRODLA CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_library(axo_platforma STATIC ${AXO_PLATFORMA_ZRODLA})
target_link_libraries(axo_platforma PUBLIC axo_lib_podstawa axo_system
  advapi32 shell32 ole32 user32 gdi32)

target_link_libraries(axo_system PUBLIC bcrypt advapi32)
# Windows 10 API level: GetSystemTimePreciseAsFileTime, the known folders, toast-era balloons.
target_compile_definitions(axo_system PUBLIC _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE
  WIN32_LEAN_AND_MEAN NOMINMAX)

file(GLOB AXO_TESTY_WINDOWS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/testy/windows/*.cpp)
add_executable(testy_windows ${AXO_TESTY_WINDOWS})
target_link_libraries(testy_windows PRIVATE axo_platforma GTest::gtest GTest::gmock)
