# Everything the program has built in. The shipped build keeps the defaults;
# the *_TEST_* values give a second copy of the settings pointed at the test
# peers on loopback, linked only into test executables.
set(VELMORCHECK_SERVER_HOST "licenc.ravedevura.hu" CACHE STRING "Host name of the maker's database server")
set(VELMORCHECK_SERVER_IP "192.0.2.44" CACHE STRING "IPv4 address of the maker's server, as shown to the user")
set(VELMORCHECK_SERVER_PORT "3306" CACHE STRING "TCP port of the maker's database server")
set(VELMORCHECK_DB_USER "zideroraz" CACHE STRING "Account used for the check")
set(VELMORCHECK_DB_PASSWORD "Hv4nQe8kTy2Jb" CACHE STRING "Password of the check's account")
set(VELMORCHECK_DB_NAME "zideroraz_db" CACHE STRING "Database opened by the check")
set(VELMORCHECK_SERVER_PUBLIC_KEY_FILE "" CACHE FILEPATH "Optional PEM file pinning the server's RSA public key")

# The test peers' ports lie below 32768, outside the range Linux hands out as
# source ports (32768-60999): a connection one test makes can then never hold
# the port that another test's peer is about to listen on.
set(VELMORCHECK_TEST_SERVER_HOST "localhost" CACHE STRING "Server host of the loopback test build")
set(VELMORCHECK_TEST_SERVER_IP "127.0.0.1" CACHE STRING "Server address of the loopback test build")
set(VELMORCHECK_TEST_SERVER_PORT "23306" CACHE STRING "Port of the test MariaDB on loopback")
set(VELMORCHECK_TEST_DB_USER "${VELMORCHECK_DB_USER}" CACHE STRING "Account of the loopback test build")
set(VELMORCHECK_TEST_DB_PASSWORD "Tq7-loopback-Zr2x" CACHE STRING "Password of the loopback test build's account")
set(VELMORCHECK_TEST_DB_NAME "${VELMORCHECK_DB_NAME}" CACHE STRING "Database of the loopback test build")

# velmor_settings_library(<target> <prefix>) compiles common/BuildSettings.cpp
# against a header generated from the <prefix>* variables.
function(velmor_settings_library target prefix)
  set(BUILD_SERVER_HOST "${${prefix}SERVER_HOST}")
  set(BUILD_SERVER_IP "${${prefix}SERVER_IP}")
  set(BUILD_SERVER_PORT "${${prefix}SERVER_PORT}")
  set(BUILD_DB_USER "${${prefix}DB_USER}")
  set(BUILD_DB_PASSWORD "${${prefix}DB_PASSWORD}")
  set(BUILD_DB_NAME "${${prefix}DB_NAME}")
  set(BUILD_PUBLIC_KEY_PEM "")
  if(VELMORCHECK_SERVER_PUBLIC_KEY_FILE)
    # A macro's definition ends with its line, so the PEM's line breaks go
    # into an ordinary literal as \n escapes (a raw string cannot span them).
    file(READ "${VELMORCHECK_SERVER_PUBLIC_KEY_FILE}" pem)
    string(REPLACE "\r" "" pem "${pem}")
    string(REPLACE "\\" "\\\\" pem "${pem}")
    string(REPLACE "\"" "\\\"" pem "${pem}")
    string(REPLACE "\n" "\\n" BUILD_PUBLIC_KEY_PEM "${pem}")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/generated/${target})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/velmorcheck_settings.h.in ${dir}/velmorcheck_settings.h @ONLY)
  # Object files are always linked whole, so the order of libraries on the
  # link line cannot drop them.
  add_library(${target} OBJECT ${CMAKE_SOURCE_DIR}/common/BuildSettings.cpp)
  target_include_directories(${target} PRIVATE ${dir} PUBLIC ${CMAKE_SOURCE_DIR})
  velmor_warnings(${target})
endfunction()
