# veltrane_library(<target> [DEPS <targets...>] [QT])
# One static library from every .cpp in the calling folder (not below it).
# Headers are included by their path from the repository root: "records/store_file.h".
function(veltrane_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # g++ 12 at -O3 reports overlapping copies inside std::string's own inlined operator+ and
    # assign (GCC bugs 105329 and 105651), at dozens of ordinary concatenations; g++ 13 no longer does.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(VELTRANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# With VELTRANE_UNITY (the test scripts and so CI turn it on) every library and test program
# compiles as one unit: the outside headers are parsed once per target instead of once per
# file. Names at file scope (also in anonymous namespaces) must then differ between the files
# of a target; SEPARATE names files that compile on their own (a name of theirs is taken).
function(veltrane_unity target)
  if(VELTRANE_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # g++ takes the included .cpp files for headers and warns of their anonymous namespaces.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    foreach(file ${ARGN})
      set_source_files_properties(${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
endfunction()

# With VELTRANE_UNITY, a target's moc outputs (AUTOMOC, which the caller turns on) compile in its
# one unit too, after its sources: the unit that CMake would compile for them alone
# (mocs_compilation.cpp) parsed the target's headers and Qt's again and cost a third of the
# target's own unit; in it they add a twentieth. A generated file includes it; it is then no
# longer compiled on its own.
function(veltrane_unity_mocs target)
  if(NOT VELTRANE_UNITY)
    return()
  endif()
  get_target_property(bindir ${target} BINARY_DIR)
  set(mocs ${bindir}/${target}_autogen/mocs_compilation.cpp)
  set(unit ${bindir}/${target}_mocs_in_unit.cpp)
  file(CONFIGURE OUTPUT ${unit} CONTENT "// The moc outputs of ${target} (cmake/VeltraneTargets.cmake).\n#include \"${mocs}\"\n")
  target_sources(${target} PRIVATE ${unit})
  set_source_files_properties(${mocs} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

# With VELTRANE_SYNTAX_CHECK (scripts/syntax-check.sh, and so CI): every source of <target> is also
# compiled on its own with -fsyntax-only (no code, no object: cmake/syntax-only.sh leaves an empty
# one for Ninja), with the library's own flags, so that a source that misses an include it needs,
# which the library's one unit does not show, fails. The target veltrane_syntax_check builds
# these alone, before anything else is compiled: it needs no library built.
function(veltrane_syntax_check target)
  if(NOT VELTRANE_SYNTAX_CHECK)
    return()
  endif()
  set(check ${target}_syntax)
  add_library(${check} OBJECT ${ARGN})
  # The library's flags without linking it, which would make the check wait for its build.
  foreach(prop COMPILE_DEFINITIONS COMPILE_OPTIONS)
    set_property(TARGET ${check} PROPERTY ${prop} "$<TARGET_PROPERTY:${target},${prop}>")
  endforeach()
  target_include_directories(${check} PRIVATE ${PROJECT_SOURCE_DIR})
  # The outside packages, once every link of every library is known (at the end of the top
  # folder's CMakeLists.txt).
  # (A deferred call reads its arguments when it runs: EVAL puts the names in now.)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]]
    CALL _veltrane_syntax_check_links [[${target}]] [[${check}]])")
  target_compile_options(${check} PRIVATE -fsyntax-only)
  set_target_properties(${check} PROPERTIES
    CXX_COMPILER_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/syntax-only.sh
    UNITY_BUILD OFF POSITION_INDEPENDENT_CODE ON)
  if(NOT TARGET veltrane_syntax_check)
    add_custom_target(veltrane_syntax_check ALL)
  endif()
  add_dependencies(veltrane_syntax_check ${check})
endfunction()

# The outside packages (Qt, the pkg-config packages) that <target> reaches through its links and
# those of our libraries it links, linked to <check> themselves: their folders are then system
# folders there as in the library's build, and linking them makes no build wait.
function(_veltrane_syntax_check_links target check)
  get_target_property(todo ${target} LINK_LIBRARIES)
  set(seen "")
  while(todo)
    list(POP_FRONT todo item)
    if(NOT TARGET ${item} OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      target_link_libraries(${check} PRIVATE ${item})
    else()
      get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
      if(more)
        list(APPEND todo ${more})
      endif()
    endif()
  endwhile()
endfunction()

function(veltrane_library target)
  cmake_parse_arguments(ARG "QT" "" "DEPS;SEPARATE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  set_property(GLOBAL APPEND PROPERTY VELTRANE_LIBS ${target})
  if(srcs)
    add_library(${target} STATIC ${srcs} ${hdrs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS
      VELTRANE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
      VELTRANE_VERSION_MINOR=${PROJECT_VERSION_MINOR}
      VELTRANE_VERSION_PATCH=${PROJECT_VERSION_PATCH})
    veltrane_warnings(${target})
    veltrane_unity(${target} ${ARG_SEPARATE})
    veltrane_syntax_check(${target} ${srcs})
    if(ARG_QT)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
      veltrane_unity_mocs(${target})
    endif()
    # With clang (the sanitizer build) the library takes the shared precompiled header of the
    # standard and Qt headers as the programs do (cmake/Precompiled.cmake); g++ does not.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      veltrane_pch(${target} plain)
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
    target_compile_definitions(${target} INTERFACE QT_NO_KEYWORDS
      VELTRANE_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
      VELTRANE_VERSION_MINOR=${PROJECT_VERSION_MINOR}
      VELTRANE_VERSION_PATCH=${PROJECT_VERSION_PATCH})
  endif()
endfunction()

# veltrane_test_folder(<name> [DEPS targets...] [QT] [MAILSERVERS] [LABELS ...])
# A test folder builds one GoogleTest program from all its .cpp files.
# MAILSERVERS: the folder's tests use the one Dovecot + Postfix pair on loopback of the
# test run (veltrane_mail_servers_fixture), each folder with a mail domain of its own
# ($VT_MAILTEST_DOMAIN); the tests find the ports in the file named by $VT_MAILTEST_ENV.
# NOT_MAILSERVERS <regex>...: the tests of a MAILSERVERS folder whose names match use no mail
# server (own temporary folders, no fixed ports): they neither wait for the servers nor
# take the folder's turn, and run beside the folder's other tests.
# COSTS <regex> <seconds> ...: the rough time of the slow tests whose names match. A fresh
# build has no timings of earlier runs (Testing/Temporary/CTestCostData.txt) and CTest would
# start the tests in the order they were declared: with COST it starts the slow ones first,
# so that no core waits alone for a slow test at the end of the run.
# QT: window tests on the offscreen platform. QTAPP: the folder is built with one
# QApplication for the whole program (tests/support/qt_app_env.cpp).
# Test programs compile at ${VELTRANE_TEST_OPT}; SEPARATE: see veltrane_unity.
function(veltrane_test_folder name)
  cmake_parse_arguments(ARG "QT;QTAPP;MAILSERVERS" "" "DEPS;LABELS;SEPARATE;NOT_MAILSERVERS;COSTS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  if(ARG_QTAPP)
    list(APPEND srcs ${PROJECT_SOURCE_DIR}/tests/support/qt_app_env.cpp)
  endif()
  # The tests' own main (tests/support/test_main.cpp), not GoogleTest's.
  list(APPEND srcs ${PROJECT_SOURCE_DIR}/tests/support/test_main.cpp)
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} vt_base GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    VELTRANE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    VELTRANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELTRANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  veltrane_warnings(${name})
  target_compile_options(${name} PRIVATE ${VELTRANE_TEST_OPT})
  veltrane_unity(${name} ${ARG_SEPARATE})
  veltrane_pch(${name} test)
  set(props "")
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
    veltrane_unity_mocs(${name})
    list(APPEND props ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(ARG_MAILSERVERS)
    # The program's own mail domain on the run's shared servers: test_e2e_mailbox -> e2e-mailbox.test.
    string(REGEX REPLACE "^test_" "" domain ${name})
    string(REPLACE "_" "-" domain "${domain}.test")
    set_property(GLOBAL APPEND PROPERTY VELTRANE_MAIL_DOMAINS ${domain})
    if(ARG_QT)
      message(FATAL_ERROR "veltrane_test_folder: QT and MAILSERVERS together are not supported")
    endif()
    # (Two variables, two properties: a list in one property does not survive gtest_discover_tests.)
    list(APPEND props ENVIRONMENT "VT_MAILTEST_ENV=${PROJECT_BINARY_DIR}/tests/mailservers.env"
         ENVIRONMENT_MODIFICATION "VT_MAILTEST_DOMAIN=set:${domain}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
  veltrane_test_properties(${name} "${ARG_MAILSERVERS}" "${ARG_NOT_MAILSERVERS}" "${ARG_COSTS}")
endfunction()

# The properties of single tests of a test program, set when CTest reads the tests that
# gtest_discover_tests found (their names are known only then): a file that CTest includes
# after the program's list of tests (${name}_TESTS). A pattern that matches no test is
# reported, so that a renamed test does not silently lose its properties.
function(veltrane_test_properties name mailservers without costs)
  if(NOT mailservers AND NOT costs)
    return()
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  set(text "# Made by veltrane_test_properties (cmake/VeltraneTargets.cmake).\n")
  set(patterns "")
  if(mailservers)
    string(APPEND text "foreach(t IN LISTS ${name}_TESTS)\n  set(uses_servers TRUE)\n")
    foreach(re ${without})
      string(APPEND text "  if(t MATCHES [=[${re}]=])\n    set(uses_servers FALSE)\n  endif()\n")
      list(APPEND patterns "${re}")
    endforeach()
    # The tests of the folder share their domain's mailboxes: one at a time.
    string(APPEND text "  if(uses_servers)\n"
           "    set_tests_properties(\"\${t}\" PROPERTIES FIXTURES_REQUIRED veltrane_mail RESOURCE_LOCK ${name}_mail)\n"
           "  endif()\nendforeach()\n")
  elseif(without)
    message(FATAL_ERROR "veltrane_test_folder(${name}): NOT_MAILSERVERS without MAILSERVERS")
  endif()
  while(costs)
    list(POP_FRONT costs re seconds)
    if(NOT seconds MATCHES "^[0-9]+$")
      message(FATAL_ERROR "veltrane_test_folder(${name}): COSTS wants <regex> <seconds> pairs")
    endif()
    string(APPEND text "foreach(t IN LISTS ${name}_TESTS)\n  if(t MATCHES [=[${re}]=])\n"
           "    set_tests_properties(\"\${t}\" PROPERTIES COST ${seconds})\n  endif()\nendforeach()\n")
    list(APPEND patterns "${re}")
  endwhile()
  foreach(re ${patterns})
    string(APPEND text "set(matched FALSE)\nforeach(t IN LISTS ${name}_TESTS)\n"
           "  if(t MATCHES [=[${re}]=])\n    set(matched TRUE)\n  endif()\nendforeach()\n"
           "if(DEFINED ${name}_TESTS AND NOT matched)\n"
           "  message(WARNING \"${name}: no test matches \" [=[${re}]=])\n"
           "endif()\n")
  endforeach()
  file(WRITE ${file} "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

# One Dovecot + Postfix pair on loopback for the whole test run, started and stopped (by the
# pids it recorded, also after failed tests) by tests/servers/mailtest-servers.sh as a CTest
# fixture, with every MAILSERVERS folder's domain. Call after all test folders were added.
# Each CTest run has a pair of its own: the script writes mailservers.env.run-<CTest's
# process id>, which the tests (CTest's children too) read before mailservers.env, so a
# second run in the same build folder neither shares the first one's mailboxes nor stops
# its servers.
function(veltrane_mail_servers_fixture)
  get_property(domains GLOBAL PROPERTY VELTRANE_MAIL_DOMAINS)
  if(NOT domains)
    return()
  endif()
  list(JOIN domains " " domains)
  set(envfile ${PROJECT_BINARY_DIR}/tests/mailservers.env)
  set(script ${PROJECT_SOURCE_DIR}/tests/servers/mailtest-servers.sh)
  add_test(NAME veltrane_mailservers_start COMMAND ${script} fixture-start ${envfile} per-run)
  add_test(NAME veltrane_mailservers_stop COMMAND ${script} fixture-stop ${envfile} per-run)
  set_tests_properties(veltrane_mailservers_start PROPERTIES FIXTURES_SETUP veltrane_mail TIMEOUT 120
                       ENVIRONMENT "MAILTEST_DOMAINS=${domains}")
  set_tests_properties(veltrane_mailservers_stop PROPERTIES FIXTURES_CLEANUP veltrane_mail TIMEOUT 60)
endfunction()
