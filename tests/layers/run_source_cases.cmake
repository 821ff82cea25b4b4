# The source check of cmake/LayerCheck.cmake (veltrane_check_sources) on a small made-up
# tree: the sound tree passes, and each fault added to it is refused with its reason.
cmake_minimum_required(VERSION 3.25)
get_filename_component(check ${CMAKE_CURRENT_LIST_DIR}/../../cmake/LayerCheck.cmake ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
if(DEFINED ROOT)
  # One run on one tree (a child of the cases below).
  include(${check})
  veltrane_check_sources(${ROOT} WINDOW_CALLERS_LEFT ${LEFT})
  return()
endif()

# Each case: the file the fault goes into|its text|the files still allowed to call|the reason.
set(cases
  "|||"
  "records/store.cpp|#include \"models/main_window.h\"||records/store.cpp includes the window's models"
  "records/store.h|  #  include <models/view_marks.h>||records/store.h includes the window's models"
  "pipeline/filing.cpp|int n = frmMain().count||pipeline/filing.cpp calls frmMain()"
  "app/client/main.cpp|  vt::frmMain().Show()||app/client/main.cpp calls frmMain()"
  "pipeline/filing.cpp|int n = frmMain().count|pipeline/filing.cpp|")
set(failed "")
set(n 0)
foreach(c ${cases})
  layer_case_fields("${c}" file text left want)
  math(EXPR n "${n} + 1")
  set(root ${WORK}/sources/${n})
  file(REMOVE_RECURSE ${root})
  # The sound tree: stores include their own headers, the windows and the models call
  # frmMain(), a comment of the logic names it.
  file(WRITE ${root}/records/store.cpp "#include \"records/store.h\"\n")
  file(WRITE ${root}/records/store.h "#pragma once\n#include \"base/keys.h\"\n")
  file(WRITE ${root}/models/main_window.cpp "MainWindow& w = frmMain();\n")
  file(WRITE ${root}/ui/frame/frm_main.cpp "void f() { frmMain().Show(); }\n")
  file(WRITE ${root}/pipeline/filing.cpp "// the caller passes what frmMain() holds\n")
  file(WRITE ${root}/app/client/main.cpp "int main() {}\n")
  if(file)
    file(APPEND ${root}/${file} "${text}\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} "-DLEFT=${left}" -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  layer_case_verdict(failed "case ${n} ('${text}' in ${file})" "${rc}" "${err}" "${want}")
endforeach()
layer_cases_end("${failed}" ${n} trees)
