# The project's VERSION (the root CMakeLists.txt) is the only place the
# version is written: the Windows version record, `VelmorCheckCli --version`
# and the release's folder, zip and package names are all made from it.
set(VELMOR_VERSION_DIR ${CMAKE_BINARY_DIR}/generated/version)
configure_file(${CMAKE_SOURCE_DIR}/app/resources/VelmorVersion.h.in
  ${VELMOR_VERSION_DIR}/VelmorVersion.h @ONLY)
add_library(velmor_version INTERFACE)
target_include_directories(velmor_version INTERFACE ${VELMOR_VERSION_DIR})
