# What the layer check's case scripts share: a case's fields, the verdict on one run of the
# check, and the end of a script.

# Sets the variables named after the case to its fields ("a|b|c"; those it lacks are ""),
# each with "@" standing for ";", which a list of cases cannot hold.
function(layer_case_fields case)
  string(REPLACE "|" ";" parts "${case}")
  list(LENGTH parts len)
  set(i 0)
  foreach(name ${ARGN})
    set(field "")
    if(i LESS len)
      list(GET parts ${i} field)
    endif()
    string(REPLACE "@" ";" field "${field}")
    set(${name} "${field}" PARENT_SCOPE)
    math(EXPR i "${i} + 1")
  endforeach()
endfunction()

# Appends to the list named by failed_var what went wrong with one run (rc, its error
# text): with want "" it must pass, else it must fail and name want.
function(layer_case_verdict failed_var label rc err want)
  string(REPLACE "\n" " " err "${err}")
  set(failed ${${failed_var}})
  if(want STREQUAL "")
    if(NOT rc EQUAL 0)
      list(APPEND failed "${label} was refused: ${err}")
    endif()
  elseif(rc EQUAL 0)
    list(APPEND failed "${label} was let through")
  else()
    string(FIND "${err}" "${want}" at)
    if(at EQUAL -1)
      list(APPEND failed "${label} was refused, but not for '${want}': ${err}")
    endif()
  endif()
  set(${failed_var} "${failed}" PARENT_SCOPE)
endfunction()

# Stops with every failure, or says how many cases were checked.
function(layer_cases_end failed n what)
  if(failed)
    list(JOIN failed "\n" text)
    message(FATAL_ERROR "${text}")
  endif()
  message(STATUS "${n} ${what} checked")
endfunction()
