# veltrane_check_html(<root>)
# Fails the configure step where a source file hands markup to a Qt text document other than
# through the HTML view of platform/widgets/html_view.cpp, which passes every page, paste and
# drop through the structure bound of base/html_bound.h (nesting, tags, size): a text
# document lays out nested tables at twice the cost per level and recurses once per nested
# element, so one hostile mail would hold or end the client. Refused are the calls that read
# markup: setHtml(, insertHtml(, fromHtml( (QTextDocumentFragment's), setMarkdown( and
# insertMarkdown(. A call on the program's own text (a shipped page, a text built here with
# every outside part escaped) says so in a comment on the same line that begins "own html:",
# and is let through. Comment lines, tests (tests/) and benches (bench/) are not looked at.
function(veltrane_check_html root)
  cmake_policy(SET CMP0007 NEW)
  set(globs "")
  foreach(d platform records models core pipeline transfer notebook presence ui app)
    list(APPEND globs ${root}/${d}/*.h ${root}/${d}/*.cpp)
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${root} ${globs})
  list(SORT files)
  list(REMOVE_ITEM files platform/widgets/html_view.cpp)
  set(rule "(^|[^A-Za-z0-9_])(setHtml|insertHtml|fromHtml|setMarkdown|insertMarkdown)[ \t]*\\(")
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
    list(FILTER lines INCLUDE REGEX "${rule}")
    list(FILTER lines EXCLUDE REGEX "^[ \t]*(//|\\*)")
    list(FILTER lines EXCLUDE REGEX "//.*own html:")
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
    message(FATAL_ERROR "Markup handed to a text document outside the HTML view (show it through "
                        "platform/widgets/html_view.h, which bounds it, or say why it is the program's own in an "
                        "\"// own html: ...\" comment on the line):\n  ${text}")
  endif()
endfunction()
