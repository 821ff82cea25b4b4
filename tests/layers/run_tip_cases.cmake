# The tool tip check of cmake/TipCheck.cmake (veltrane_check_tips) on a small made-up tree:
# the sound tree passes, and each tool tip handed to Qt other than through PlainTip is
# refused, naming the file.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/line_cases.cmake)

# The sound tree: texts made plain, literals, comments, the tests and the benches.
function(sound_tree root)
  file(WRITE ${root}/ui/preview/preview_pane.cpp "  label->setToolTip(widgets::PlainTip(whole));\nb->setToolTip(\"Bold\");\n")
  file(WRITE ${root}/ui/contacts/pane.cpp "  QToolTip::showText(pos, widgets::PlainTip(email), list);\nQToolTip::hideText();\n")
  file(WRITE ${root}/platform/widgets/list_view.cpp "    case Qt::ToolTipRole: return PlainTip (item->ToolTip);\n// a Qt::ToolTipRole of the rows\n")
  file(WRITE ${root}/tests/x/x_test.cpp "w->setToolTip(text);\n")
  file(WRITE ${root}/bench/x.cpp "w->setToolTip(text);\n")
endfunction()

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
line_check_cases(tip TipCheck.cmake veltrane_check_tips sound_tree ${cases})
