# Shared compile settings and helpers for every target of the suite.

if(MSVC)
  set(KESSA_WARNINGS /W4 /WX /utf-8 /permissive-)
else()
  set(KESSA_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 reports false overlaps and bounds inside std::string and std::vector when
  # optimising (GCC bugs 105329, 105651); the warnings are not about our code.
  list(APPEND KESSA_WARNINGS -Wno-restrict -Wno-array-bounds -Wno-stringop-overflow)
endif()

if(KESSA_SANITIZE)
  set(KESSA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
endif()

# Applies the suite's warnings, sanitizers and (on Windows) static runtime to a target.
function(kessa_configure_target target)
  target_compile_options(${target} PRIVATE ${KESSA_WARNINGS} ${KESSA_SANITIZER_FLAGS})
  target_link_options(${target} PRIVATE ${KESSA_SANITIZER_FLAGS})
  if(WIN32)
    target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
    if(MSVC)
      set_property(TARGET ${target} PROPERTY MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
    else()
      target_link_options(${target} PRIVATE -static -static-libgcc -static-libstdc++)
    endif()
  endif()
endfunction()

# A portable engine library: plain C++, never windows.h.
function(kessa_add_library target)
  add_library(${target} STATIC ${ARGN})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  kessa_configure_target(${target})
endfunction()

# A GoogleTest executable registered with CTest (run under Wine when cross-compiled).
# Usage: kessa_add_test(name SOURCES a.cpp b.cpp LIBS lib1 lib2)
function(kessa_add_test name)
  if(NOT KESSA_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  kessa_configure_target(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    KESSA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  # A hung test (a crash dialog under Wine waits for ever) fails instead of stalling the run.
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
  if(WIN32)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${KESSA_WINE_ENVIRONMENT}")
  endif()
endfunction()
