# Precompiled headers (VELTRANE_PCH, g++ and clang) for the test, benchmark and fuzz_replay
# programs: the outside headers they all include (the standard library, GoogleTest, Qt Widgets)
# are compiled once per build into one of a few shared headers, and each program reuses one of
# them (REUSE_FROM) instead of parsing those headers again in each of its units. In the
# sanitizer build (clang) that is about a third of a test program's unit.
#
# g++ takes a precompiled header only when the position-independent code setting, the debug
# information level and every macro the headers test match those it was made with (the
# optimisation level may differ): Qt's targets add -fPIC and their QT_<module>_LIB definitions,
# so veltrane_pch_targets(), called once after every target is defined, picks each program's
# header from the Qt modules it sees. CMake adds -Winvalid-pch, so with warnings as errors a
# header that does not fit its user stops the build instead of being parsed again unnoticed.
# clang is stricter still and refuses such a header with an error (also one made at another
# optimisation level, or with a macro its user does not define): the same choice fits both.
#
# With clang (the sanitizer build) the libraries take one too ("plain", veltrane_library): their
# units parse the standard and Qt headers no more, about 3 processor-seconds less of each of
# their 52 units (vt_core's 46 to 43, vt_models' 23 to 19). With g++ they take none: with a
# precompiled header g++ 12 at -O3 reported false -Wstringop-overflow inside std::string's own
# inlined copies (char_traits.h), which it did not report when it parsed the headers itself.

set(VELTRANE_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstdio> <cstdlib> <cstring> <filesystem>
  <fstream> <functional> <map> <memory> <mutex> <optional> <set> <sstream> <string>
  <string_view> <thread> <unordered_map> <utility> <vector>)
set(VELTRANE_PCH_QT
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGroupBox> <QLabel> <QLineEdit>
  <QMainWindow> <QMenu> <QMenuBar> <QObject> <QPlainTextEdit> <QPointer> <QPushButton>
  <QTextEdit> <QTimer> <QWidget>)
set(VELTRANE_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

# A program asks for a precompiled header here: kind "test" (with GoogleTest's headers) or "plain".
function(veltrane_pch target kind)
  if(VELTRANE_PCH)
    set_property(GLOBAL APPEND PROPERTY VELTRANE_PCH_USERS "${target}:${kind}")
  endif()
endfunction()

# The Qt modules whose compile options and definitions <target> gets: those it links and,
# transitively, those the public links of what it links bring.
function(_veltrane_qt_modules target out)
  get_target_property(todo ${target} LINK_LIBRARIES)
  set(seen "")
  set(modules "")
  while(todo)
    list(POP_FRONT todo item)
    if(NOT item OR item MATCHES "^\\$<LINK_ONLY:" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt6::([A-Za-z]+)$")
      list(APPEND modules ${CMAKE_MATCH_1})
    endif()
    if(TARGET ${item})
      get_target_property(more ${item} INTERFACE_LINK_LIBRARIES)
      if(more)
        list(APPEND todo ${more})
      endif()
    endif()
  endwhile()
  set(${out} ${modules} PARENT_SCOPE)
endfunction()

# One donor per kind of user: GoogleTest's headers or not, and Qt Widgets' headers (for users
# that see Qt Widgets; with Qt Network too when they see it, as Qt's headers test its macro) or,
# for users built with -fPIC that do not see Qt Widgets, the standard headers made with -fPIC.
function(_veltrane_pch_donor name headers pic options)
  if(TARGET ${name})
    return()
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/pch/${name}.cpp CONTENT "// The donor of a precompiled header.\n")
  add_library(${name} OBJECT ${PROJECT_BINARY_DIR}/pch/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ${pic})
  target_compile_options(${name} PRIVATE ${options})
  # The same definitions as the libraries': QT_NO_KEYWORDS changes what Qt's headers declare.
  target_compile_definitions(${name} PRIVATE QT_NO_KEYWORDS)
  target_precompile_headers(${name} PRIVATE ${headers})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang records the time of every file a header was made from and refuses it when one
    # differs; ccache gives a build of another clone the header made by the first, where
    # cmake_pch.hxx is newer. Without the times the contents are what counts.
    target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

function(veltrane_pch_targets)
  if(NOT VELTRANE_PCH)
    return()
  endif()
  get_property(users GLOBAL PROPERTY VELTRANE_PCH_USERS)
  foreach(user ${users})
    string(REPLACE ":" ";" parts ${user})
    list(GET parts 0 target)
    list(GET parts 1 kind)
    # A program that compiles against a pkg-config package (GMime, libzip, Hunspell) gets that
    # package's definitions (_LARGEFILE64_SOURCE), which change the standard headers: no shared
    # header fits it, so it parses its own.
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct MATCHES "PkgConfig::")
      continue()
    endif()
    _veltrane_qt_modules(${target} qt)
    set(donor vt_pch)
    set(headers ${VELTRANE_PCH_STD})
    set(links "")
    set(pic OFF)
    set(options "")
    if(kind STREQUAL "test")
      # The test programs' optimisation level (VELTRANE_TEST_OPT): g++ refuses a header made
      # with another __OPTIMIZE__ than its user's.
      set(options ${VELTRANE_TEST_OPT})
      string(APPEND donor _test)
      list(APPEND links GTest::gtest GTest::gmock)
    endif()
    if("Widgets" IN_LIST qt)
      string(APPEND donor _qt)
      list(APPEND headers ${VELTRANE_PCH_QT})
      list(APPEND links Qt6::Widgets)
      if("Network" IN_LIST qt)
        string(APPEND donor _network)
        list(APPEND links Qt6::Network)
      endif()
    elseif(qt)
      string(APPEND donor _pic)
      set(pic ON)
    endif()
    if(kind STREQUAL "test")
      list(APPEND headers ${VELTRANE_PCH_TEST})
    endif()
    _veltrane_pch_donor(${donor} "${headers}" ${pic} "${options}" ${links})
    target_precompile_headers(${target} REUSE_FROM ${donor})
    # A test program's moc unit is mostly empty (its moc files are included where they belong):
    # loading the header would cost more than the unit. (With VELTRANE_UNITY it is part of the
    # program's one unit instead: veltrane_unity_mocs.)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      get_target_property(bindir ${target} BINARY_DIR)
      set_source_files_properties(${bindir}/${target}_autogen/mocs_compilation.cpp
        TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
