# The markup check of cmake/HtmlCheck.cmake (veltrane_check_html) on a small made-up tree: the
# sound tree passes, and each call that hands markup to a text document outside the HTML view
# is refused, naming the file.
cmake_minimum_required(VERSION 3.25)
get_filename_component(check ${CMAKE_CURRENT_LIST_DIR}/../../cmake/HtmlCheck.cmake ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
if(DEFINED ROOT)
  # One run on one tree (a child of the cases below).
  include(${check})
  veltrane_check_html(${ROOT})
  return()
endif()

# Each case: the file the call goes into|its text|the reason ("" when it passes).
set(cases
  "||"
  "ui/viewer/frm_mail.cpp|  part.setHtml(page)@|ui/viewer/frm_mail.cpp: part.setHtml(page)@"
  "ui/notebook/frm_note.cpp|  doc->setHtml (c.selection().toHtml())@|ui/notebook/frm_note.cpp: doc->setHtml"
  "ui/composer/quote.cpp|  cursor.insertHtml(quoted)@|ui/composer/quote.cpp: cursor.insertHtml(quoted)@"
  "core/x.cpp|  auto f = QTextDocumentFragment::fromHtml(body)@|core/x.cpp: auto f = QTextDocumentFragment::fromHtml("
  "platform/widgets/other_view.cpp|  setHtml(html)@|platform/widgets/other_view.cpp: setHtml(html)@"
  "ui/preview/p.h|  browser->setMarkdown(text)@|ui/preview/p.h: browser->setMarkdown(text)@"
  "app/client/main.cpp|  box.insertMarkdown(t)@|app/client/main.cpp: box.insertMarkdown(t)@"
  "ui/dialogs/frm_info.cpp|  b->setHtml(page)@  // own html: a shipped help page|"
  "ui/dialogs/frm_info.cpp|  b->setHtml(page)@  // a shipped help page|ui/dialogs/frm_info.cpp: b->setHtml(page)@")
set(failed "")
set(n 0)
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(LENGTH parts len)
  while(len LESS 3)
    list(APPEND parts "")
    math(EXPR len "${len} + 1")
  endwhile()
  list(GET parts 0 file)
  list(GET parts 1 text)
  list(GET parts 2 want)
  # "@" stands for ";", which a list of cases cannot hold.
  string(REPLACE "@" ";" text "${text}")
  string(REPLACE "@" ";" want "${want}")
  math(EXPR n "${n} + 1")
  set(root ${WORK}/html/${n})
  file(REMOVE_RECURSE ${root})
  # The sound tree: the HTML view reads markup itself; the others name the calls only where
  # no markup is read (comments, the view's own SetHtml, plain text, markup written out).
  file(WRITE ${root}/platform/widgets/html_view.cpp "  setHtml(MarkBlocks(markup, depthOf));\ncur.insertHtml(b);\n")
  file(WRITE ${root}/ui/viewer/frm_mail.cpp "// never part.setHtml(page) here\nWebBrowser1_->SetHtml(page);\n")
  file(WRITE ${root}/ui/notebook/frm_note.cpp "   * a comment that names doc.setHtml(x)\ndoc.setPlainText(t);\n")
  file(WRITE ${root}/ui/composer/quote.cpp "const QString h = doc->toHtml();\nbool b = mime->hasHtml();\n")
  file(WRITE ${root}/tests/x/x_test.cpp "doc.setHtml(page);\n")
  file(WRITE ${root}/bench/x.cpp "doc.setHtml(page);\n")
  if(file)
    file(APPEND ${root}/${file} "${text}\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  layer_case_verdict(failed "case ${n} ('${text}' in ${file})" "${rc}" "${err}" "${want}")
endforeach()
layer_cases_end("${failed}" ${n} trees)
