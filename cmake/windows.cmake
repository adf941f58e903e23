# The Windows build of the native core, the headless runner and the core
# tests (cross-compiled with mingw-w64, run under Wine by `make test-windows`).
# The window itself (WebView2) is built on Windows; see docs/windows.md.

set(NUVARK_SQLITE_SOURCE "${CMAKE_SOURCE_DIR}/devcloud/node_modules/better-sqlite3/deps/sqlite3"
  CACHE PATH "Folder with the SQLite amalgamation (sqlite3.c, sqlite3.h)")
set(NUVARK_JSON_INCLUDE "/usr/include" CACHE PATH "Folder holding nlohmann/json.hpp")
set(NUVARK_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest sources")

enable_language(C)
add_library(sqlite3 STATIC ${NUVARK_SQLITE_SOURCE}/sqlite3.c)
target_include_directories(sqlite3 PUBLIC ${NUVARK_SQLITE_SOURCE})
target_compile_definitions(sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0)

# Only the nlohmann headers, never the host's other headers.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/json-include)
file(CREATE_LINK ${NUVARK_JSON_INCLUDE}/nlohmann ${CMAKE_BINARY_DIR}/json-include/nlohmann SYMBOLIC)

set(COMPAT ${CMAKE_SOURCE_DIR}/src/platform/windows/compat)
file(GLOB_RECURSE CORE_SOURCES CONFIGURE_DEPENDS
  src/common/*.cpp src/bridge/*.cpp src/db/*.cpp src/printer/*.cpp src/backup/*.cpp
  src/vault/*.cpp src/app/commands.cpp src/app/headless.cpp src/import/commands.cpp)
file(GLOB WINDOWS_SOURCES CONFIGURE_DEPENDS src/platform/windows/*.cpp)
list(REMOVE_ITEM WINDOWS_SOURCES ${CMAKE_SOURCE_DIR}/src/platform/windows/main_windows.cpp)
add_library(nuvark_core STATIC ${CORE_SOURCES} ${WINDOWS_SOURCES})
target_include_directories(nuvark_core PUBLIC src ${COMPAT} ${CMAKE_BINARY_DIR}/json-include)
target_compile_definitions(nuvark_core PUBLIC UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
target_compile_options(nuvark_core PUBLIC -include ${COMPAT}/posix_compat.h)
target_link_libraries(nuvark_core PUBLIC sqlite3 bcrypt advapi32 credui winspool shell32 ole32 uuid)

add_executable(nuvark-pos src/platform/windows/main_windows.cpp)
target_link_libraries(nuvark-pos PRIVATE nuvark_core)

set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${NUVARK_GTEST_SOURCE} googletest EXCLUDE_FROM_ALL)
file(GLOB CORE_TESTS CONFIGURE_DEPENDS tests/core/*.cpp)
# The crash test kills the runner with POSIX signals; it runs on Linux.
list(REMOVE_ITEM CORE_TESTS ${CMAKE_SOURCE_DIR}/tests/core/crash_test.cpp)
add_executable(core_tests ${CORE_TESTS})
target_link_libraries(core_tests PRIVATE nuvark_core gtest gtest_main)
target_include_directories(core_tests PRIVATE tests)
