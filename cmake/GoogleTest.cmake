# GoogleTest is built from Debian's source package for both the native and the
# cross-compiled configuration, so nothing is downloaded.
set(KESSA_GOOGLETEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
if(NOT EXISTS "${KESSA_GOOGLETEST_SOURCE}/CMakeLists.txt")
  message(FATAL_ERROR "GoogleTest source not found in ${KESSA_GOOGLETEST_SOURCE} (Debian package googletest)")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
add_subdirectory(${KESSA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(lib gtest gtest_main gmock gmock_main)
  if(KESSA_SANITIZE)
    target_compile_options(${lib} PRIVATE ${KESSA_SANITIZER_FLAGS})
  endif()
  if(WIN32 AND NOT MSVC)
    target_link_options(${lib} INTERFACE -static -static-libgcc -static-libstdc++)
  endif()
endforeach()

if(WIN32)
  # Unit tests and end-to-end tests run under Wine with the build tree's own prefix.
  set(KESSA_WINE_PREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix for tests")
  set(KESSA_WINE_ENVIRONMENT
    "WINEPREFIX=${KESSA_WINE_PREFIX};WINEDLLOVERRIDES=mscoree,mshtml=;WINEDEBUG=-all")
endif()
