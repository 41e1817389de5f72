# velmora_add_manifest(<target> MANIFEST <json> CATALOGUE <json>)
#
# Compiles an application manifest, together with the page files of its
# front-end directory, its window icon and the shell's catalogue of built-in
# commands, into a static library <target> that defines
# shell::generated_manifest() (declared in src/shell/generated_manifest.h).
# Relative paths are taken from the calling directory.
function(velmora_add_manifest target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MANIFEST;CATALOGUE" "")
  if(NOT arg_MANIFEST OR NOT arg_CATALOGUE OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "usage: velmora_add_manifest(<target> MANIFEST <json> CATALOGUE <json>)")
  endif()
  cmake_path(ABSOLUTE_PATH arg_MANIFEST NORMALIZE OUTPUT_VARIABLE manifest)
  cmake_path(ABSOLUTE_PATH arg_CATALOGUE NORMALIZE OUTPUT_VARIABLE catalogue)
  cmake_path(GET manifest PARENT_PATH base)

  # Besides the two JSON files the generator reads the front-end directory and
  # the window icon that the manifest names. Configure again when the manifest
  # changes (it may name other ones); the CONFIGURE_DEPENDS globs are checked
  # on every build, so added or removed page files, and an icon that appears
  # later, are picked up. A manifest that cannot be read here is left to the
  # generator, which reports what is wrong with it.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${manifest}")
  file(READ "${manifest}" text)
  set(inputs)
  string(JSON front_end ERROR_VARIABLE front_end_error GET "${text}" build frontEnd)
  if(NOT front_end_error)
    cmake_path(ABSOLUTE_PATH front_end BASE_DIRECTORY "${base}" NORMALIZE OUTPUT_VARIABLE front_end_dir)
    file(GLOB_RECURSE pages CONFIGURE_DEPENDS "${front_end_dir}/*")
    list(APPEND inputs ${pages})
  endif()
  string(JSON icon ERROR_VARIABLE icon_error GET "${text}" icons 0)
  if(NOT icon_error)
    # A glob of one name: empty while the icon is missing, so the build runs
    # the generator, which fails with its own message, instead of stopping at
    # a missing dependency.
    cmake_path(ABSOLUTE_PATH icon BASE_DIRECTORY "${base}" NORMALIZE OUTPUT_VARIABLE icon_path)
    file(GLOB icon_file CONFIGURE_DEPENDS "${icon_path}")
    list(APPEND inputs ${icon_file})
  endif()

  # A removed page file makes no remaining input newer; the list of inputs,
  # rewritten only when it changes, does.
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  file(MAKE_DIRECTORY "${dir}")
  string(JOIN "\n" listing ${inputs})
  set(previous "")
  if(EXISTS "${dir}/inputs.txt")
    file(READ "${dir}/inputs.txt" previous)
  endif()
  if(NOT previous STREQUAL listing)
    file(WRITE "${dir}/inputs.txt" "${listing}")
  endif()

  set(output "${dir}/generated_manifest.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND manifest-compiler "${manifest}" "${catalogue}" "${output}"
    DEPENDS manifest-compiler "${manifest}" "${catalogue}" ${inputs} "${dir}/inputs.txt"
    COMMENT "Compiling the manifest ${arg_MANIFEST}"
    VERBATIM)
  add_library(${target} STATIC "${output}")
  target_link_libraries(${target} PUBLIC shell_core)
endfunction()
