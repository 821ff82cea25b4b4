# veltrane_check_opens(<root>)
# Fails the configure step where a source file outside base/ opens a file its own way
# (std::ifstream, std::ofstream, std::fstream, fopen, ::open, openat, a QFile): a name from
# the data folder, the config folder or the user is opened only through the helpers of
# base/file_system.h and base/atomic_write.h, which never follow a link where the programs
# write, never wait on a pipe and refuse what is not a regular file. A place that truly needs
# a raw open says why in a comment on the same line that begins "raw open:", and is let
# through. Comment lines, tests (tests/) and benches (bench/) are not looked at.
function(veltrane_check_opens root)
  cmake_policy(SET CMP0007 NEW)
  set(globs "")
  foreach(d platform records models core pipeline transfer notebook presence ui app)
    list(APPEND globs ${root}/${d}/*.h ${root}/${d}/*.cpp)
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${root} ${globs})
  list(SORT files)
  set(id "[^A-Za-z0-9_]")
  set(raw "std::[io]?fstream|(^|${id})(fopen|openat)[ \t]*\\(|::open[ \t]*\\(|(^|${id})QFile([ \t]+[A-Za-z_]|[ \t]*[({])")
  # Lines are taken as list entries: the characters a list reads ("\\", ";", "[", "]") stand in
  # as control characters until the message is written.
  string(ASCII 1 backslash)
  string(ASCII 2 semicolon)
  string(ASCII 3 open)
  string(ASCII 4 close)
  set(faults "")
  foreach(f ${files})
    file(READ ${root}/${f} text)
    string(REPLACE "\\" "${backslash}" text "${text}")
    string(REPLACE ";" "${semicolon}" text "${text}")
    string(REPLACE "[" "${open}" text "${text}")
    string(REPLACE "]" "${close}" text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    list(FILTER lines INCLUDE REGEX "${raw}")
    list(FILTER lines EXCLUDE REGEX "^[ \t]*(//|\\*)")
    list(FILTER lines EXCLUDE REGEX "//.*raw open:")
    foreach(line ${lines})
      string(STRIP "${line}" line)
      list(APPEND faults "${f}: ${line}")
    endforeach()
  endforeach()
  if(faults)
    list(JOIN faults "\n  " text)
    string(REPLACE "${backslash}" "\\" text "${text}")
    string(REPLACE "${semicolon}" ";" text "${text}")
    string(REPLACE "${open}" "[" text "${text}")
    string(REPLACE "${close}" "]" text "${text}")
    message(FATAL_ERROR "Files opened their own way (use base/file_system.h or base/atomic_write.h, or say why "
                        "in a \"// raw open: ...\" comment on the line):\n  ${text}")
  endif()
endfunction()
