# Keeps the shell's platform-neutral core platform-neutral: no file directly
# in src/shell (its gtk/ and linux/ folders aside) may include GLib, GIO,
# GTK, GDK, WebKit, libsecret or POSIX-specific headers, nor a header of a
# platform's folder. Fails naming every such include.
#
#   cmake -DDIR=<src/shell> -P neutral_includes.cmake
#   cmake -DSELF_TEST=ON -P neutral_includes.cmake   (in a scratch folder:
#       checks that the check finds what it must)

set(forbidden_patterns
  "<(glib|gio|gobject|gtk|gdk|webkit|javascriptcore|libsecret)[^>]*>"
  "<(unistd|fcntl|spawn|poll|signal|pwd|grp|dirent|dlfcn|termios|syslog|libgen|fnmatch|glob|netdb)\\.h>"
  "<(sys|arpa|netinet|linux)/[^>]*>"
  "\"shell/(gtk|linux)/[^\"]*\"")
list(JOIN forbidden_patterns "|" forbidden)

# The offending include lines of the .h and .cpp files directly in `dir`.
function(forbidden_includes dir out)
  file(GLOB files LIST_DIRECTORIES false "${dir}/*.h" "${dir}/*.cpp")
  set(found)
  foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS lines)
      if(line MATCHES "${forbidden}")
        get_filename_component(name "${file}" NAME)
        list(APPEND found "${name}: ${line}")
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

if(SELF_TEST)
  set(dir "${CMAKE_CURRENT_BINARY_DIR}/neutral_includes_self_test")
  file(REMOVE_RECURSE "${dir}")
  file(MAKE_DIRECTORY "${dir}/linux")
  file(WRITE "${dir}/fine.cpp" "#include \"shell/result.h\"\n#include <filesystem>\n#include <cstdio>\n")
  file(WRITE "${dir}/linux/allowed.cpp" "#include <unistd.h>\n#include <glib.h>\n")
  forbidden_includes("${dir}" found)
  if(found)
    message(FATAL_ERROR "plain includes taken for platform ones: ${found}")
  endif()
  set(bad "<glib.h>" "<glib-object.h>" "<gio/gio.h>" "<gtk/gtk.h>" "<webkit2/webkit2.h>" "<unistd.h>"
          "<sys/types.h>" "<fcntl.h>" "<spawn.h>" "<poll.h>" "<signal.h>" "<pwd.h>" "<dirent.h>"
          "\"shell/linux/glib_ptr.h\"" "\"shell/gtk/engine.h\"")
  foreach(include IN LISTS bad)
    file(WRITE "${dir}/bad.h" "#pragma once\n  #  include ${include}\n")
    forbidden_includes("${dir}" found)
    if(NOT found)
      message(FATAL_ERROR "the check let ${include} through")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${dir}")
  message(STATUS "the check finds every platform include it must")
  return()
endif()

if(NOT IS_DIRECTORY "${DIR}")
  message(FATAL_ERROR "no such folder: ${DIR}")
endif()
forbidden_includes("${DIR}" found)
if(found)
  list(JOIN found "\n  " listed)
  message(FATAL_ERROR "platform headers in the shell's platform-neutral core (${DIR}); "
                      "they belong in its gtk/ or linux/ folder:\n  ${listed}")
endif()
file(GLOB checked LIST_DIRECTORIES false "${DIR}/*.h" "${DIR}/*.cpp")
list(LENGTH checked count)
if(count EQUAL 0)
  message(FATAL_ERROR "no .h or .cpp files in ${DIR}")
endif()
message(STATUS "${count} files of ${DIR} include no platform header")
