# The open check of cmake/OpenCheck.cmake (veltrane_check_opens) on a small made-up tree: the
# sound tree passes, and each raw open added to it is refused, naming the file.
cmake_minimum_required(VERSION 3.25)
get_filename_component(check ${CMAKE_CURRENT_LIST_DIR}/../../cmake/OpenCheck.cmake ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/expect.cmake)
if(DEFINED ROOT)
  # One run on one tree (a child of the cases below).
  include(${check})
  veltrane_check_opens(${ROOT})
  return()
endif()

# Each case: the file the open goes into|its text|the reason ("" when it passes).
set(cases
  "||"
  "core/store.cpp|  std::ifstream in(path)@|core/store.cpp: std::ifstream in(path)@"
  "ui/frame/log.cpp|std::ofstream(path, std::ios::app) << word@|ui/frame/log.cpp: std::ofstream"
  "platform/x/x.h|  std::fstream both(path)@|platform/x/x.h: std::fstream"
  "app/client/main.cpp|  FILE* f = std::fopen(p, \"a\")@|app/client/main.cpp: FILE* f = std::fopen"
  "pipeline/intake.cpp|  FILE* f = fopen(p, \"r\")@|pipeline/intake.cpp: FILE* f = fopen"
  "records/store_file.cpp|  int fd = ::open(p.c_str(), O_RDONLY)@|records/store_file.cpp: int fd = ::open"
  "transfer/server.cpp|  int fd = openat(dir, name, O_RDONLY)@|transfer/server.cpp: int fd = openat"
  "ui/dialogs/frm_info.cpp|  QFile f(path)@|ui/dialogs/frm_info.cpp: QFile f(path)@"
  "ui/dialogs/frm_tip.cpp|  auto* f = new QFile(path)@|ui/dialogs/frm_tip.cpp: auto* f = new QFile(path)@"
  "core/lock.cpp|  int fd = ::open(folder, O_DIRECTORY)@  // raw open: a folder lock|"
  "core/lock.cpp|  int fd = ::open(folder, O_DIRECTORY)@  // opens a folder|core/lock.cpp: int fd = ::open")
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
  set(root ${WORK}/opens/${n})
  file(REMOVE_RECURSE ${root})
  # The sound tree: base/ opens files its own way, and the others name opens only where no
  # file is opened (comments, includes, QFile's static helpers, descriptors of a stream).
  file(WRITE ${root}/base/file_system.cpp "int fd = ::open(path.c_str(), O_RDONLY);\nstd::ifstream in(p);\n")
  file(WRITE ${root}/core/store.cpp "// never std::ifstream or ::open( here\nFILE* f = ::fdopen(fd, \"a\");\n")
  file(WRITE ${root}/ui/dialogs/frm_info.cpp "#include <QFile>\n#include <QFileInfo>\nbool b = QFile::exists(p);\n")
  file(WRITE ${root}/ui/dialogs/frm_tip.cpp "   * a comment that names QFile f(path) and std::fopen(p)\n")
  file(WRITE ${root}/tests/x/x_test.cpp "std::ifstream in(path);\n")
  file(WRITE ${root}/bench/x.cpp "FILE* f = std::fopen(p, \"r\");\n")
  if(file)
    file(APPEND ${root}/${file} "${text}\n")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  layer_case_verdict(failed "case ${n} ('${text}' in ${file})" "${rc}" "${err}" "${want}")
endforeach()
layer_cases_end("${failed}" ${n} trees)
