# The case runner of the line checks (cmake/LineCheck.cmake), each run on small made-up trees.
#
# line_check_cases(<name> <module> <function> <tree function> <case>...)
# Runs the check <function> of <module> (a file of cmake/) once a case, each on a tree of its
# own below ${WORK}/<name>/: the sound tree that <tree function>(<root>) writes, with the
# case's text added to the case's file. A case is "file|text|reason": the reason is what the
# refusal must name, "" when the tree passes; "@" stands for ";", which a list of cases cannot
# hold. Stops with every case that went otherwise.
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
if(DEFINED ROOT AND DEFINED CHECK)
  # One run on one tree (a child of line_check_cases).
  cmake_minimum_required(VERSION 3.25)
  include(${CHECK})
  cmake_language(CALL ${FUNCTION} ${ROOT})
  return()
endif()

function(line_check_cases name module function tree)
  get_filename_component(check ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../../cmake/${module} ABSOLUTE)
  set(failed "")
  set(n 0)
  foreach(c ${ARGN})
    layer_case_fields("${c}" file text want)
    math(EXPR n "${n} + 1")
    set(root ${WORK}/${name}/${n})
    file(REMOVE_RECURSE ${root})
    cmake_language(CALL ${tree} ${root})
    if(file)
      file(APPEND ${root}/${file} "${text}\n")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -DCHECK=${check} -DFUNCTION=${function}
                            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    layer_case_verdict(failed "case ${n} ('${text}' in ${file})" "${rc}" "${err}" "${want}")
  endforeach()
  layer_cases_end("${failed}" ${n} trees)
endfunction()
