# The markup check of cmake/HtmlCheck.cmake (veltrane_check_html) on a small made-up tree: the
# sound tree passes, and each call that hands markup to a text document outside the HTML view
# is refused, naming the file.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/line_cases.cmake)

# The sound tree: the HTML view reads markup itself; the others name the calls only where
# no markup is read (comments, the view's own SetHtml, plain text, markup written out).
function(sound_tree root)
  file(WRITE ${root}/platform/widgets/html_view.cpp "  setHtml(MarkBlocks(markup, depthOf));\ncur.insertHtml(b);\n")
  file(WRITE ${root}/ui/viewer/frm_mail.cpp "// never part.setHtml(page) here\nWebBrowser1_->SetHtml(page);\n")
  file(WRITE ${root}/ui/notebook/frm_note.cpp "   * a comment that names doc.setHtml(x)\ndoc.setPlainText(t);\n")
  file(WRITE ${root}/ui/composer/quote.cpp "const QString h = doc->toHtml();\nbool b = mime->hasHtml();\n")
  file(WRITE ${root}/tests/x/x_test.cpp "doc.setHtml(page);\n")
  file(WRITE ${root}/bench/x.cpp "doc.setHtml(page);\n")
endfunction()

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
line_check_cases(html HtmlCheck.cmake veltrane_check_html sound_tree ${cases})
