# The tool tip check of cmake/TipCheck.cmake (veltrane_check_tips) on a small made-up tree:
# the sound tree passes, and each tool tip handed to Qt other than through PlainTip is
# refused, naming the file.
cmake_minimum_required(VERSION 3.25)
get_filename_component(check ${CMAKE_CURRENT_LIST_DIR}/../../cmake/TipCheck.cmake ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
if(DEFINED ROOT)
  # One run on one tree (a child of the cases below).
  include(${check})
  veltrane_check_tips(${ROOT})
  return()
endif()

# Each case: the file the call goes into|its text|the reason ("" when it passes).
set(cases
  "||"
  "ui/preview/preview_pane.cpp|  label->setToolTip(QString::fromStdString(whole))@|ui/preview/preview_pane.cpp: label->setToolTip("
  "ui/contacts/pane.cpp|  QToolTip::showText(pos, email, list)@|ui/contacts/pane.cpp: QToolTip::showText(pos, email"
  "platform/widgets/list_view.cpp|    case Qt::ToolTipRole: return QString::fromStdString(item->ToolTip)@|platform/widgets/list_view.cpp: case Qt::ToolTipRole:"
  "ui/dialogs/x.cpp|  box->setWhatsThis (help)@|ui/dialogs/x.cpp: box->setWhatsThis (help)@"
  "ui/dialogs/x.cpp|  model->setData(i, name, Qt::WhatsThisRole)@|ui/dialogs/x.cpp: model->setData(i, name, Qt::WhatsThisRole)@"
  "ui/viewer/frm_mail.cpp|  b->setToolTip(kButtons[i][3])@  // own tip: the table above|"
  "ui/viewer/frm_mail.cpp|  b->setToolTip(kButtons[i][3])@  // the table above|ui/viewer/frm_mail.cpp: b->setToolTip(kButtons[i][3])@")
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
  set(root ${WORK}/tip/${n})
  file(REMOVE_RECURSE ${root})
  # The sound tree: texts made plain, literals, comments, the tests and the benches.
  file(WRITE ${root}/ui/preview/preview_pane.cpp "  label->setToolTip(widgets::PlainTip(whole));\nb->setToolTip(\"Bold\");\n")
  file(WRITE ${root}/ui/contacts/pane.cpp "  QToolTip::showText(pos, widgets::PlainTip(email), list);\nQToolTip::hideText();\n")
  file(WRITE ${root}/platform/widgets/list_view.cpp "    case Qt::ToolTipRole: return PlainTip (item->ToolTip);\n// a Qt::ToolTipRole of the rows\n")
  file(WRITE ${root}/tests/x/x_test.cpp "w->setToolTip(text);\n")
  file(WRITE ${root}/bench/x.cpp "w->setToolTip(text);\n")
  if(file)
    file(APPEND ${root}/${file} "${text}\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  layer_case_verdict(failed "case ${n} ('${text}' in ${file})" "${rc}" "${err}" "${want}")
endforeach()
layer_cases_end("${failed}" ${n} trees)
