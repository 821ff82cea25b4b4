# veltrane_refuse_lines(<root> RULES <regex>... [NEAR <regex>] [EXCEPT <file>...]
#                       [LET <regex>...] ALLOW <note> MESSAGE <text>...)
# The walk the source checks that refuse a kind of line share (cmake/OpenCheck.cmake,
# cmake/HtmlCheck.cmake, cmake/TipCheck.cmake): fails the configure step with MESSAGE (its
# texts joined) and each refused line as "<file>: <line>". Looked at are the .h and .cpp files
# below platform, records, models, core, pipeline, transfer, notebook, presence, ui and app,
# but for the EXCEPT files (named from root); not comment lines, nor a line whose comment says
# ALLOW (the place says there why it may), nor a line that a LET expression finds (a form that
# is safe). NEAR, when given, is what any rule needs in a line: only those lines are tried
# against the RULES. A line that several rules find is named
# once; the lines are named file by file, in the order of the rules.
include_guard(GLOBAL)

function(veltrane_refuse_lines root)
  cmake_policy(SET CMP0007 NEW)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "NEAR;ALLOW" "RULES;EXCEPT;LET;MESSAGE")
  set(globs "")
  foreach(d platform records models core pipeline transfer notebook presence ui app)
    list(APPEND globs ${root}/${d}/*.h ${root}/${d}/*.cpp)
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${root} ${globs})
  list(SORT files)
  if(arg_EXCEPT)
    list(REMOVE_ITEM files ${arg_EXCEPT})
  endif()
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
    if(arg_NEAR)
      list(FILTER lines INCLUDE REGEX "${arg_NEAR}")
    endif()
    list(FILTER lines EXCLUDE REGEX "^[ \t]*(//|\\*)")
    list(FILTER lines EXCLUDE REGEX "//.*${arg_ALLOW}")
    foreach(let ${arg_LET})
      list(FILTER lines EXCLUDE REGEX "${let}")
    endforeach()
    # One rule at a time (a regular expression here holds only a few groups).
    set(found "")
    foreach(rule ${arg_RULES})
      set(hit ${lines})
      list(FILTER hit INCLUDE REGEX "${rule}")
      list(APPEND found ${hit})
    endforeach()
    list(REMOVE_DUPLICATES found)
    foreach(line ${found})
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
    list(JOIN arg_MESSAGE "" why)
    message(FATAL_ERROR "${why}:\n  ${text}")
  endif()
endfunction()
