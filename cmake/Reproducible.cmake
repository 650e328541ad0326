# The shipped build (VELMORCHECK_RELEASE) must give the same bytes from the
# same commit wherever the clone lies and whenever it is built, so that a
# file handed out can later be traced to the commit it was built from.
if(NOT VELMORCHECK_RELEASE)
  return()
endif()

# Paths of the clone and of the build tree would otherwise reach the objects
# through __FILE__ and the debug sections.
add_compile_options(
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}=.
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)

if(MINGW)
  # ld writes the link time into the PE header unless told not to.
  add_link_options(-Wl,--no-insert-timestamp)
endif()

# Static libraries without member times, user or group ids; the linked
# executables do not depend on them, but nothing in the tree then does.
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qD <TARGET> <LINK_FLAGS> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_RANLIB> -D <TARGET>")
endforeach()
