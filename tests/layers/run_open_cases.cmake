# The open check of cmake/OpenCheck.cmake (veltrane_check_opens) on a small made-up tree: the
# sound tree passes, and each raw open added to it is refused, naming the file.
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/line_cases.cmake)

# The sound tree: base/ opens files its own way, and the others name opens only where no
# file is opened (comments, includes, QFile's static helpers, descriptors of a stream).
function(sound_tree root)
  file(WRITE ${root}/base/file_system.cpp "int fd = ::open(path.c_str(), O_RDONLY);\nstd::ifstream in(p);\n")
  file(WRITE ${root}/core/store.cpp "// never std::ifstream or ::open( here\nFILE* f = ::fdopen(fd, \"a\");\n")
  file(WRITE ${root}/ui/dialogs/frm_info.cpp "#include <QFile>\n#include <QFileInfo>\nbool b = QFile::exists(p);\n")
  file(WRITE ${root}/ui/dialogs/frm_tip.cpp "   * a comment that names QFile f(path) and std::fopen(p)\n")
  file(WRITE ${root}/tests/x/x_test.cpp "std::ifstream in(path);\n")
  file(WRITE ${root}/bench/x.cpp "FILE* f = std::fopen(p, \"r\");\n")
  # Names that are no raw open: members named open, longer names that end in it, readers
  # of bytes, and pictures that are made or come from the program's own resources.
  file(WRITE ${root}/platform/mail/ok.cpp
    "if (!pop_->Reopen(progress)) return;\nfile.open(path);\nconn->open(url);\nbool Session::open(int x) {\n"
    "iconv_t cd = g_mime_iconv_open(a, b);\nint fd = OpenFile(p);\nzip_open_from_source(src, 0, &e);\n"
    "X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);\ncurl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &b);\n"
    "std::unique_ptr<Hunspell> hunspell;\nQImageReader reader(&buffer);\nQIcon icon(\":/icons/x.svg\");\n"
    "QImage img(16, 16, QImage::Format_ARGB32);\nreturn QIcon(pm);\npicture.loadFromData(bytes);\n"
    "if (done.load()) return;\n")
endfunction()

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
  "core/lock.cpp|  int fd = ::open(folder, O_DIRECTORY)@  // opens a folder|core/lock.cpp: int fd = ::open"
  # Every spelling of a raw open.
  "platform/certs/lock.cpp|  fd_ = open(path.c_str(), O_RDWR, 0600)@|platform/certs/lock.cpp: fd_ = open("
  "core/a.cpp|  if (open(p, O_RDONLY) < 0) return@|core/a.cpp: if (open(p"
  "core/b.cpp|  int fd = open64(p, O_RDONLY)@|core/b.cpp: int fd = open64("
  "core/c.cpp|  int fd = creat(p, 0600)@|core/c.cpp: int fd = creat("
  "core/d.cpp|  int fd = ::openat(dir, name, O_RDONLY)@|core/d.cpp: int fd = ::openat("
  "core/e.cpp|  f = freopen(p, \"r\", stdin)@|core/e.cpp: f = freopen("
  # Libraries that open a file by name for us.
  "platform/net/t.cpp|  BioPtr bio(BIO_new_file(path, \"r\"))@|platform/net/t.cpp: BioPtr bio(BIO_new_file("
  "platform/certs/m.cpp|  X509_STORE_set_default_paths(store)@|platform/certs/m.cpp: X509_STORE_set_default_paths("
  "platform/certs/n.cpp|  X509_LOOKUP_load_file(lookup, path, X509_FILETYPE_PEM)@|platform/certs/n.cpp: X509_LOOKUP_load_file("
  "platform/certs/p.cpp|  X509* x = PEM_read_X509(fp, nullptr, nullptr, nullptr)@|platform/certs/p.cpp: X509* x = PEM_read_X509("
  "platform/net/c.cpp|  curl_easy_setopt(e, CURLOPT_CAINFO, path.c_str())@|platform/net/c.cpp: curl_easy_setopt(e, CURLOPT_CAINFO,"
  "platform/spell/s.cpp|  h = std::make_unique<Hunspell>(aff, dic)@|platform/spell/s.cpp: h = std::make_unique<Hunspell>("
  "platform/spell/t.cpp|  Hunspell h(aff, dic)@|platform/spell/t.cpp: Hunspell h(aff, dic)"
  "platform/zip/z.cpp|  zip_t* za = zip_open(p, ZIP_RDONLY, &code)@|platform/zip/z.cpp: zip_t* za = zip_open("
  "platform/zip/y.cpp|  auto* s = zip_source_file(za, p, 0, -1)@|platform/zip/y.cpp: auto* s = zip_source_file("
  "ui/composer/l.cpp|  QImageReader reader(Q(chosen))@|ui/composer/l.cpp: QImageReader reader(Q(chosen))"
  "ui/composer/m.cpp|  QPixmap pm(fileName)@|ui/composer/m.cpp: QPixmap pm(fileName)"
  "ui/composer/n.cpp|  return QIcon(path)@|ui/composer/n.cpp: return QIcon(path)"
  "platform/sound_qt/q.cpp|  effect->setSource(url)@|platform/sound_qt/q.cpp: effect->setSource(url)"
  "platform/widgets/w.cpp|  view->load(QUrl::fromLocalFile(p))@|platform/widgets/w.cpp: view->load(QUrl::fromLocalFile(p))"
  "platform/widgets/v.cpp|  image.load(path)@|platform/widgets/v.cpp: image.load(path)"
  "platform/spell/u.cpp|  h = std::make_unique<Hunspell>(aff, dic)@  // raw open: our descriptors|")
line_check_cases(opens OpenCheck.cmake veltrane_check_opens sound_tree ${cases})
