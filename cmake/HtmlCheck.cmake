# veltrane_check_html(<root>)
# Fails the configure step where a source file hands markup to a Qt text document other than
# through the HTML view of platform/widgets/html_view.cpp, which passes every page, paste and
# drop through the structure bound of base/html_bound.h (nesting, tags, size): a text
# document lays out nested tables at twice the cost per level and recurses once per nested
# element, so one hostile mail would hold or end the client. Refused are the calls that read
# markup: setHtml(, insertHtml(, fromHtml( (QTextDocumentFragment's), setMarkdown( and
# insertMarkdown(. A call on the program's own text (a shipped page, a text built here with
# every outside part escaped) says so in a comment on the same line that begins "own html:",
# and is let through. Comment lines, tests (tests/) and benches (bench/) are not looked at
# (the walk of cmake/LineCheck.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/LineCheck.cmake)

function(veltrane_check_html root)
  veltrane_refuse_lines(${root} EXCEPT platform/widgets/html_view.cpp
    RULES "(^|[^A-Za-z0-9_])(setHtml|insertHtml|fromHtml|setMarkdown|insertMarkdown)[ \t]*\\(" ALLOW "own html:"
    MESSAGE "Markup handed to a text document outside the HTML view (show it through "
            "platform/widgets/html_view.h, which bounds it, or say why it is the program's own in an "
            "\"// own html: ...\" comment on the line)")
endfunction()
