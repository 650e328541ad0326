# The shipped build (VELMORCHECK_RELEASE): the two product executables and,
# on Linux, the Debian package for network administrators. scripts/release
# configures it from a settings file and assembles what is handed out.
if(NOT VELMORCHECK_RELEASE)
  return()
endif()
if(VELMORCHECK_TESTS OR VELMORCHECK_FUZZ OR VELMORCHECK_BENCH)
  message(FATAL_ERROR "VELMORCHECK_RELEASE builds the product alone: turn VELMORCHECK_TESTS, "
                      "VELMORCHECK_FUZZ and VELMORCHECK_BENCH off")
endif()
# scripts/release refuses these before CMake runs; this catches a release
# tree configured by hand with the placeholder defaults.
if(VELMORCHECK_SERVER_IP MATCHES "^(192\\.0\\.2|198\\.51\\.100|203\\.0\\.113|127)\\.")
  message(FATAL_ERROR "VELMORCHECK_RELEASE: the server address is a placeholder or loopback "
                      "address; configure the release through scripts/release")
endif()

# The loopback variants carry the test peers' address and account: they are
# not built at all in a release tree.
foreach(target VelmorCheck-loopback VelmorCheckCli-loopback velmor_settings_loopback)
  if(TARGET ${target})
    set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  endif()
endforeach()

if(WIN32)
  return()
endif()

# ---- Debian package: velmorcheck_<version>_<arch>.deb ----
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(pkgsrc ${CMAKE_SOURCE_DIR}/app/release)
set(pkggen ${CMAKE_BINARY_DIR}/package)
set(docdir share/doc/velmorcheck)

# The changelog's date is the commit's (string(TIMESTAMP) follows
# SOURCE_DATE_EPOCH, which scripts/release sets from the commit).
string(TIMESTAMP VELMOR_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${pkgsrc}/changelog.in ${pkggen}/changelog @ONLY)

# Compressed without a name or time in the gzip header.
set(gzipped "")
foreach(pair "${pkggen}/changelog|changelog.gz" "${pkgsrc}/VelmorCheck.1|VelmorCheck.1.gz"
             "${pkgsrc}/VelmorCheckCli.1|VelmorCheckCli.1.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 in)
  list(GET pair 1 out)
  add_custom_command(OUTPUT ${pkggen}/${out}
    COMMAND ${Python3_EXECUTABLE} -c
      "import gzip,sys; d=open(sys.argv[1],'rb').read(); open(sys.argv[2],'wb').write(gzip.compress(d,9,mtime=0))"
      ${in} ${pkggen}/${out}
    DEPENDS ${in}
    VERBATIM)
  list(APPEND gzipped ${pkggen}/${out})
endforeach()
add_custom_target(velmor_package_docs ALL DEPENDS ${gzipped})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS VelmorCheck VelmorCheckCli RUNTIME DESTINATION bin)
install(FILES ${pkggen}/VelmorCheck.1.gz ${pkggen}/VelmorCheckCli.1.gz DESTINATION share/man/man1)
install(FILES ${pkgsrc}/copyright ${pkggen}/changelog.gz DESTINATION ${docdir})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmorcheck)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "RAVEDEVURA <support@ravedevura.hu>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.ravedevura.hu/")
# CPack indents the lines after the first and writes an empty one as " .".
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "check whether this host can log in to RAVEDEVURA's database server
VelmorCheck tries once to log in to the maker's MySQL server, directly or
through an HTTP proxy, and tells in Hungarian whether it worked, with the
server's address and port to open in the firewall.

VelmorCheckCli makes the same attempt from a terminal, prints each step with
its elapsed time and names the rule to ask the network administrator for; it
can print one JSON object for monitoring scripts.")
# Debian's dependencies, from the libraries the executables load. libcrypto
# is opened only when a login needs RSA, so no linker entry names it: its
# package is declared by hand, at the version of the headers built against.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_package(OpenSSL 3.0 REQUIRED COMPONENTS Crypto)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libssl3 (>= ${OPENSSL_VERSION})")
# libproxy answers VelmorCheckCli --system-proxy and is opened only then;
# its WebKit plugin runs configuration scripts. Without them the check
# reads the proxy variables of the environment alone.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libproxy1v5, libproxy1-plugin-webkit")
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${deb_arch})
set(CPACK_DEBIAN_FILE_NAME "velmorcheck_${PROJECT_VERSION}_${deb_arch}.deb")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/cpack)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/cpack)
include(CPack)
