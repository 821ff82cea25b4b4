# veltrane_check_tips(<root>)
# Fails the configure step where a source file hands a tool tip or a What's This text to Qt
# other than through widgets::PlainTip of platform/widgets/plain_text.h. Qt reads every tool
# tip as markup when the text looks like markup, so a subject, a sender's name or a server's
# reply that holds tags would be laid out as a page (wrong text, or, with tables nested deep,
# a stall or the end of the program); PlainTip makes such a text show as written. Looked at
# are the calls that set one: setToolTip(, setWhatsThis(, QToolTip::showText( and an item
# model's Qt::ToolTipRole or Qt::WhatsThisRole. Let through are a line that passes the text
# through PlainTip(, a setToolTip(" or setWhatsThis(" of a string literal, and a line on the
# program's own text (a table of literals, a count) that says so in a comment on the same line
# that begins "own tip:". Comment lines, tests (tests/) and benches (bench/) are not looked at.
function(veltrane_check_tips root)
  cmake_policy(SET CMP0007 NEW)
  set(globs "")
  foreach(d platform records models core pipeline transfer notebook presence ui app)
    list(APPEND globs ${root}/${d}/*.h ${root}/${d}/*.cpp)
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${root} ${globs})
  list(SORT files)
  set(rule "(^|[^A-Za-z0-9_])(setToolTip|setWhatsThis|showText)[ \t]*\\(|ToolTipRole|WhatsThisRole")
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
    list(FILTER lines EXCLUDE REGEX "//.*own tip:")
    list(FILTER lines EXCLUDE REGEX "(^|[^A-Za-z0-9_])PlainTip[ \t]*\\(")
    list(FILTER lines EXCLUDE REGEX "(^|[^A-Za-z0-9_])(setToolTip|setWhatsThis)[ \t]*\\([ \t]*\"")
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
    message(FATAL_ERROR "A tool tip handed to Qt, which reads it as markup when it looks like markup (pass the "
                        "text through widgets::PlainTip of platform/widgets/plain_text.h, or say why it is the "
                        "program's own in an \"// own tip: ...\" comment on the line):\n  ${text}")
  endif()
endfunction()
