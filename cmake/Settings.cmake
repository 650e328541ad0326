# Everything the program has built in. The shipped build keeps the defaults;
# the *_TEST_* values give a second copy of the settings pointed at the test
# peers on loopback, linked only into test executables.
#
# Each value reaches the program byte for byte or configure stops: the text
# values become escaped C++ literals, and the base connect string quotes a
# value that needs it (data/CheckConnectString.cpp). What cannot be carried is
# refused by name: blanks at either end of a connect-string value (the
# connect string trims them, quoted or not), bytes that are not UTF-8, an
# empty host, address or user, and a port outside 1-65535. scripts/release
# applies the same rules to its settings file.
set(VELMORCHECK_SERVER_HOST "licenc.ravedevura.hu" CACHE STRING "Host name of the maker's database server")
set(VELMORCHECK_SERVER_IP "192.0.2.44" CACHE STRING "IPv4 address of the maker's server, as shown to the user")
set(VELMORCHECK_SERVER_PORT "3306" CACHE STRING "TCP port of the maker's database server")
set(VELMORCHECK_DB_USER "zideroraz" CACHE STRING "Account used for the check")
set(VELMORCHECK_DB_PASSWORD "Hv4nQe8kTy2Jb" CACHE STRING "Password of the check's account")
set(VELMORCHECK_DB_NAME "zideroraz_db" CACHE STRING "Database opened by the check")
set(VELMORCHECK_SERVER_PUBLIC_KEY_FILE "" CACHE FILEPATH "Optional PEM file pinning the server's RSA public key")
# TLS: `off` logs in in the clear, as the window always has; `required` logs
# in over TLS only, verified against the CA file (empty: the system's trust
# store) for VELMORCHECK_SERVER_HOST.
set(VELMORCHECK_TLS "off" CACHE STRING "Log in over TLS: off or required")
set_property(CACHE VELMORCHECK_TLS PROPERTY STRINGS off required)
set(VELMORCHECK_SERVER_CA_FILE "" CACHE FILEPATH
  "Optional PEM file with the CA certificate that must have issued the server's; empty: the system's trust store")

# The test peers' ports lie below 32768, outside the range Linux hands out as
# source ports (32768-60999): a connection one test makes can then never hold
# the port that another test's peer is about to listen on.
set(VELMORCHECK_TEST_SERVER_HOST "localhost" CACHE STRING "Server host of the loopback test build")
set(VELMORCHECK_TEST_SERVER_IP "127.0.0.1" CACHE STRING "Server address of the loopback test build")
set(VELMORCHECK_TEST_SERVER_PORT "23306" CACHE STRING "Port of the test MariaDB on loopback")
set(VELMORCHECK_TEST_DB_USER "${VELMORCHECK_DB_USER}" CACHE STRING "Account of the loopback test build")
# A backslash (before a t), a double quote and a semicolon: every login to the
# loopback peers then shows that the literal and the connect string carry
# them.
set(VELMORCHECK_TEST_DB_PASSWORD [[Tq7\t-loop"back;Zr2x]] CACHE STRING "Password of the loopback test build's account")
# A tree configured before this password holds an old default in its cache.
if(VELMORCHECK_TEST_DB_PASSWORD STREQUAL "Tq7-loopback-Zr2x" OR VELMORCHECK_TEST_DB_PASSWORD STREQUAL [[Tq7\t-loop"back-Zr2x]])
  set(VELMORCHECK_TEST_DB_PASSWORD [[Tq7\t-loop"back;Zr2x]] CACHE STRING "Password of the loopback test build's account"
      FORCE)
endif()
set(VELMORCHECK_TEST_DB_NAME "${VELMORCHECK_DB_NAME}" CACHE STRING "Database of the loopback test build")
set(VELMORCHECK_TEST_TLS "off" CACHE STRING "TLS of the loopback test build: off or required")
set(VELMORCHECK_TEST_SERVER_CA_FILE "" CACHE FILEPATH "CA file of the loopback test build")

# The project's root, for velmor_settings_library in a project that includes
# this file from elsewhere (the settings tests' probe).
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH VELMOR_SETTINGS_ROOT)

# velmor_settings_char_name(<out> <byte>): how a refusal names a blank.
function(velmor_settings_char_name out byte)
  if(byte EQUAL 32)
    set(name "space")
  elseif(byte EQUAL 9)
    set(name "tab")
  elseif(byte EQUAL 10)
    set(name "line feed")
  elseif(byte EQUAL 13)
    set(name "carriage return")
  else()
    set(name "control character")
  endif()
  math(EXPR code "${byte}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${code}" 2 -1 code)
  string(TOUPPER "${code}" code)
  string(LENGTH "${code}" length)
  if(length LESS 2)
    set(code "0${code}")
  endif()
  set(${out} "${name} (U+00${code})" PARENT_SCOPE)
endfunction()

# velmor_settings_utf16_literal(<out> <variable>): the variable's value as the
# inside of a u"" literal that the compiler turns into exactly its UTF-16
# form. The header stays plain ASCII, so neither g++ nor MinGW's input
# character set plays a part: other characters go in as \u or \U names, control
# characters as three-digit octal (never swallowing a digit after them), and
# "?" as \? so that no "??" can read as a trigraph.
function(velmor_settings_utf16_literal out variable)
  string(HEX "${${variable}}" hex)
  string(LENGTH "${hex}" hex_length)
  set(literal "")
  set(at 0)
  while(at LESS hex_length)
    string(SUBSTRING "${hex}" ${at} 2 lead)
    math(EXPR at "${at} + 2")
    math(EXPR byte "0x${lead}")
    if(byte LESS 128)
      if(byte EQUAL 34 OR byte EQUAL 63 OR byte EQUAL 92)  # " ? \
        string(ASCII ${byte} char)
        string(APPEND literal "\\${char}")
      elseif(byte LESS 32 OR byte EQUAL 127)
        math(EXPR high "${byte} / 64")
        math(EXPR middle "(${byte} / 8) % 8")
        math(EXPR low "${byte} % 8")
        string(APPEND literal "\\${high}${middle}${low}")
      else()
        string(ASCII ${byte} char)
        string(APPEND literal "${char}")
      endif()
      continue()
    endif()
    # RFC 3629 section 4: the lead byte says how many continuation bytes
    # follow; overlong forms, surrogates and code points past U+10FFFF are
    # not UTF-8.
    if(byte GREATER_EQUAL 194 AND byte LESS_EQUAL 223)
      set(more 1)
      math(EXPR code "${byte} - 192")
      set(least 128)
    elseif(byte GREATER_EQUAL 224 AND byte LESS_EQUAL 239)
      set(more 2)
      math(EXPR code "${byte} - 224")
      set(least 2048)
    elseif(byte GREATER_EQUAL 240 AND byte LESS_EQUAL 244)
      set(more 3)
      math(EXPR code "${byte} - 240")
      set(least 65536)
    else()
      message(FATAL_ERROR "${variable} is not valid UTF-8")
    endif()
    foreach(i RANGE 1 ${more})
      if(at GREATER_EQUAL hex_length)
        message(FATAL_ERROR "${variable} is not valid UTF-8")
      endif()
      string(SUBSTRING "${hex}" ${at} 2 next)
      math(EXPR at "${at} + 2")
      math(EXPR byte "0x${next}")
      if(byte LESS 128 OR byte GREATER 191)
        message(FATAL_ERROR "${variable} is not valid UTF-8")
      endif()
      math(EXPR code "${code} * 64 + ${byte} - 128")
    endforeach()
    if(code LESS least OR code GREATER 1114111 OR (code GREATER_EQUAL 55296 AND code LESS_EQUAL 57343))
      message(FATAL_ERROR "${variable} is not valid UTF-8")
    endif()
    math(EXPR digits "${code}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${digits}" 2 -1 digits)
    string(TOUPPER "${digits}" digits)
    if(code LESS 65536)
      set(width 4)
      set(escape "\\u")
    else()
      set(width 8)
      set(escape "\\U")
    endif()
    string(LENGTH "${digits}" length)
    while(length LESS width)
      string(PREPEND digits "0")
      math(EXPR length "${length} + 1")
    endwhile()
    string(APPEND literal "${escape}${digits}")
  endwhile()
  set(${out} "${literal}" PARENT_SCOPE)
endfunction()

# velmor_settings_refuse_edge_blanks(<variable>): a connect-string value is
# trimmed of blanks (the space and every control character) at both ends.
function(velmor_settings_refuse_edge_blanks variable)
  string(HEX "${${variable}}" hex)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    return()
  endif()
  math(EXPR last "${hex_length} - 2")
  foreach(end "leading:0" "trailing:${last}")
    string(REPLACE ":" ";" end "${end}")
    list(GET end 0 side)
    list(GET end 1 at)
    string(SUBSTRING "${hex}" ${at} 2 edge)
    math(EXPR byte "0x${edge}")
    if(byte LESS_EQUAL 32)
      velmor_settings_char_name(char ${byte})
      message(FATAL_ERROR "${variable} holds a ${side} ${char}, a blank the connect string trims: "
                          "it cannot be carried")
    endif()
  endforeach()
endfunction()

# velmor_settings_c_literal(<out> <text>): the text's bytes inside an
# ordinary C string literal on one line (a macro's definition ends with its
# line, and a raw string cannot span one).
function(velmor_settings_c_literal out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "?" "\\?" text "${text}")
  string(REPLACE "\r" "\\r" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# velmor_settings_file_literal(<out> <file>): the file's bytes, every one of
# them (file(READ) as text would drop a carriage return), inside an ordinary
# C string literal on one line: printable ASCII as it is, except the
# backslash, the double quote and the question mark (trigraphs), and every
# other byte as a three-digit octal escape, which no following character can
# extend.
function(velmor_settings_file_literal out file)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" length)
  set(literal "")
  set(i 0)
  while(i LESS length)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    math(EXPR code "0x${byte}")
    if(code GREATER_EQUAL 32 AND code LESS 127 AND NOT code EQUAL 34 AND NOT code EQUAL 63 AND NOT code EQUAL 92)
      string(ASCII ${code} char)
      string(APPEND literal "${char}")
    else()
      math(EXPR d1 "${code} / 64")
      math(EXPR d2 "(${code} / 8) % 8")
      math(EXPR d3 "${code} % 8")
      string(APPEND literal "\\${d1}${d2}${d3}")
    endif()
    math(EXPR i "${i} + 2")
  endwhile()
  set(${out} "${literal}" PARENT_SCOPE)
endfunction()

# velmor_settings_library(<target> <prefix>) compiles common/BuildSettings.cpp
# against a header generated from the <prefix>* variables.
function(velmor_settings_library target prefix)
  foreach(key SERVER_HOST SERVER_IP SERVER_PORT DB_USER)
    if("${${prefix}${key}}" STREQUAL "")
      message(FATAL_ERROR "${prefix}${key} is empty")
    endif()
  endforeach()
  set(port "${${prefix}SERVER_PORT}")
  string(LENGTH "${port}" length)
  if(NOT port MATCHES "^[1-9][0-9]*$" OR length GREATER 5 OR port GREATER 65535)
    message(FATAL_ERROR "${prefix}SERVER_PORT is not a port number from 1 to 65535")
  endif()
  set(BUILD_SERVER_PORT "${port}")
  foreach(key SERVER_HOST DB_USER DB_PASSWORD DB_NAME)
    velmor_settings_refuse_edge_blanks(${prefix}${key})
  endforeach()
  foreach(key SERVER_HOST SERVER_IP DB_USER DB_PASSWORD DB_NAME)
    velmor_settings_utf16_literal(BUILD_${key} ${prefix}${key})
  endforeach()
  set(tls "${${prefix}TLS}")
  if(tls STREQUAL "" OR tls STREQUAL "off")
    set(BUILD_TLS_REQUIRED false)
  elseif(tls STREQUAL "required")
    set(BUILD_TLS_REQUIRED true)
  else()
    message(FATAL_ERROR "${prefix}TLS is \"${tls}\"; it takes off or required")
  endif()
  # The CA's text is built in byte for byte: no file beside the program.
  set(BUILD_SERVER_CA_PEM "")
  set(ca_file "${${prefix}SERVER_CA_FILE}")
  if(ca_file)
    if(NOT EXISTS "${ca_file}")
      message(FATAL_ERROR "${prefix}SERVER_CA_FILE ${ca_file} does not exist")
    endif()
    file(READ "${ca_file}" pem)
    if(NOT pem MATCHES "-----BEGIN CERTIFICATE-----")
      message(FATAL_ERROR "${prefix}SERVER_CA_FILE ${ca_file} holds no PEM certificate")
    endif()
    velmor_settings_file_literal(BUILD_SERVER_CA_PEM "${ca_file}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${ca_file}")
  endif()
  set(BUILD_PUBLIC_KEY_PEM "")
  if(VELMORCHECK_SERVER_PUBLIC_KEY_FILE)
    # A macro's definition ends with its line, so the PEM's line breaks go
    # into an ordinary literal as \n escapes (a raw string cannot span them).
    file(READ "${VELMORCHECK_SERVER_PUBLIC_KEY_FILE}" pem)
    string(REPLACE "\r" "" pem "${pem}")
    velmor_settings_c_literal(BUILD_PUBLIC_KEY_PEM "${pem}")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/generated/${target})
  configure_file(${VELMOR_SETTINGS_ROOT}/cmake/velmorcheck_settings.h.in ${dir}/velmorcheck_settings.h @ONLY)
  # Object files are always linked whole, so the order of libraries on the
  # link line cannot drop them.
  add_library(${target} OBJECT ${VELMOR_SETTINGS_ROOT}/common/BuildSettings.cpp)
  target_include_directories(${target} PRIVATE ${dir} PUBLIC ${VELMOR_SETTINGS_ROOT})
  velmor_warnings(${target})
endfunction()
