# toml++ (Debian's libtomlplusplus-dev, header only) for both builds. The cross build
# must not search the native /usr/include, so its headers are copied into the build tree.
set(KESSA_TOML_HEADERS "/usr/include/toml++" CACHE PATH "toml++ header folder")
if(NOT EXISTS "${KESSA_TOML_HEADERS}/toml.h")
  message(FATAL_ERROR "toml++ not found in ${KESSA_TOML_HEADERS} (Debian package libtomlplusplus-dev)")
endif()
set(KESSA_TOML_INCLUDE "${CMAKE_BINARY_DIR}/third_party/toml/include")
file(COPY "${KESSA_TOML_HEADERS}" DESTINATION "${KESSA_TOML_INCLUDE}")
add_library(kessa_toml INTERFACE)
target_include_directories(kessa_toml SYSTEM INTERFACE "${KESSA_TOML_INCLUDE}")
# Errors come back as values, like every other parser of the suite.
target_compile_definitions(kessa_toml INTERFACE TOML_EXCEPTIONS=0 TOML_ENABLE_FORMATTERS=0)
