# Configures the made-up graph once as it is and once per crossing link; the check must
# pass the first and refuse each other one with the expected reason.
cmake_minimum_required(VERSION 3.25)
set(cases
  "|"
  "vt_base INTERFACE vt_platform_shell|vt_base links vt_platform_shell of the same or a higher layer"
  "vt_platform_mail INTERFACE vt_records|vt_platform_mail links vt_records of the same or a higher layer"
  "vt_records INTERFACE vt_models|vt_records links vt_models of the same or a higher layer"
  "vt_models INTERFACE vt_core|vt_models links vt_core of the same or a higher layer"
  "vt_platform_shell INTERFACE vt_core|vt_platform_shell links vt_core of the same or a higher layer"
  "vt_pipeline INTERFACE vt_transfer|vt_pipeline links vt_transfer of the same or a higher layer"
  "vt_records INTERFACE vt_platform_widgets|vt_records is logic but reaches vt_platform_widgets"
  "vt_core INTERFACE Qt6::Widgets|vt_core is logic but reaches Qt6::Widgets"
  "VeltraneServer INTERFACE vt_core|VeltraneServer links vt_transfer, vt_core"
  "vt_transfer INTERFACE vt_ui_frame|VeltraneServer reaches vt_ui_frame"
  "Veltrane INTERFACE vt_transfer|Veltrane reaches vt_transfer"
  "vt_core INTERFACE vt_spare|vt_core links vt_spare, which belongs to no layer")
get_filename_component(check ${CMAKE_CURRENT_LIST_DIR}/../../cmake/LayerCheck.cmake ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
set(failed "")
set(n 0)
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 fault)
  list(GET parts 1 want)
  math(EXPR n "${n} + 1")
  file(REMOVE_RECURSE ${WORK}/${n})
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/${n} -DCHECK_SCRIPT=${check} "-DFAULT=${fault}"
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(fault STREQUAL "")
    set(label "the sound graph")
  else()
    set(label "'${fault}'")
  endif()
  layer_case_verdict(failed "${label}" "${rc}" "${err}" "${want}")
endforeach()
layer_cases_end("${failed}" ${n} graphs)
