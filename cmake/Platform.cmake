# Which platform files to build is decided here, once, so the sources carry no
# scattered #ifdefs. VELMORCHECK_PLATFORM is "win32" or "posix".
if(WIN32)
  set(VELMORCHECK_PLATFORM win32)
  # UTF-16 W entry points only.
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0600)
  if(MINGW)
    # The shipped executable must need no DLL beyond Windows' own.
    add_link_options(-static -static-libgcc -static-libstdc++)
  endif()
else()
  set(VELMORCHECK_PLATFORM posix)
endif()

# velmor_program(<target>): the target's entry point is VelmorMain(argc, argv),
# reached through wmain on Windows (UTF-16 start-up, -municode) and main elsewhere.
function(velmor_program target)
  target_link_libraries(${target} PRIVATE velmor_entry)
  if(WIN32)
    target_link_options(${target} PRIVATE -municode)
  endif()
endfunction()

# velmor_platform_sources(<target> <folder> <file>...): adds the target's
# files for this platform from <folder>/${VELMORCHECK_PLATFORM}/. A checkout
# without that folder is refused here, at configure time, rather than built
# with something missing.
function(velmor_platform_sources target folder)
  set(dir ${folder}/${VELMORCHECK_PLATFORM})
  if(NOT IS_DIRECTORY ${dir})
    message(FATAL_ERROR "${dir} is missing: ${target} has no ${VELMORCHECK_PLATFORM} layer to build with")
  endif()
  foreach(file ${ARGN})
    if(NOT EXISTS ${dir}/${file})
      message(FATAL_ERROR "${dir}/${file} is missing: ${target} needs it on ${VELMORCHECK_PLATFORM}")
    endif()
    target_sources(${target} PRIVATE ${dir}/${file})
  endforeach()
endfunction()
