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
# that begins "own tip:". Comment lines, tests (tests/) and benches (bench/) are not looked at
# (the walk of cmake/LineCheck.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/LineCheck.cmake)

function(veltrane_check_tips root)
  set(rule "(^|[^A-Za-z0-9_])(setToolTip|setWhatsThis|showText)[ \t]*\\(|ToolTipRole|WhatsThisRole")
  veltrane_refuse_lines(${root} NEAR "${rule}" RULES "${rule}" ALLOW "own tip:"
    LET "(^|[^A-Za-z0-9_])PlainTip[ \t]*\\(" "(^|[^A-Za-z0-9_])(setToolTip|setWhatsThis)[ \t]*\\([ \t]*\""
    MESSAGE "A tool tip handed to Qt, which reads it as markup when it looks like markup (pass the "
            "text through widgets::PlainTip of platform/widgets/plain_text.h, or say why it is the "
            "program's own in an \"// own tip: ...\" comment on the line)")
endfunction()
