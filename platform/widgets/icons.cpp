/*
 * Turns icon names into QIcon objects, drawn either from the compiled-in resources or from a
 * picture file on disk. Results are kept in one process-wide cache keyed by the resolved path, so
 * a picture is loaded once. A lookup through an image list first turns a digit string or key into
 * a resource name, then goes through the same lookup by name.
 */
#include "platform/widgets/icons.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QPixmap>
#include <algorithm>
#include <cstddef>
#include <string>

#include "base/file_system.h"

// Q_INIT_RESOURCE declares an external function, so it has to be expanded outside any namespace;
// inside one the declared name would not match the generated function.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace vt::widgets {

namespace {
QHash<QString, QIcon>& Cache() {
  static QHash<QString, QIcon> cache;
  return cache;
}

void EnsureResources() {
  static bool done = false;
  if (!done) {
    InitIconResources();
    done = true;
  }
}

// The largest picture file shown as an icon.
constexpr std::size_t kMaxIconFileBytes = 8u << 20;

// For example "save" becomes ":/icons/save.svg", while "/tmp/a.png" and ":/x/a.svg" come back
// unchanged.
QString PathOf(const std::string& name) {
  QString n = QString::fromStdString(name);
  if (n.startsWith(':') || n.startsWith('/')) return n;
  return QStringLiteral(":/icons/") + n + QStringLiteral(".svg");
}

bool AllDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}
}  // namespace

bool HasIcon(const std::string& key) {
  EnsureResources();
  return !key.empty() && QFile::exists(PathOf(key));
}

QIcon IconByName(const std::string& name) {
  if (name.empty()) return QIcon();
  EnsureResources();
  QString path = PathOf(name);
  auto& cache = Cache();
  auto it = cache.constFind(path);
  if (it != cache.constEnd()) return *it;
  QIcon icon;
  if (path.startsWith(':')) {
    if (QFile::exists(path)) icon = QIcon(path);  // raw open: a picture of the program's own resources
  } else {
    // A picture on disk: read by our own helper (a regular file, never waited on) and handed
    // over as bytes.
    std::string bytes;
    QPixmap picture;
    if (modTools::ReadChosenFile(name, bytes, kMaxIconFileBytes) == modTools::ChosenRead::Read &&
        picture.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size())))
      icon = QIcon(picture);
  }
  // A null icon is stored too, so a path that failed once is not tried again while the program
  // runs.
  cache.insert(path, icon);
  return icon;
}

QIcon ImageIcon(const controls::ImageList* list, const std::string& image) {
  if (image.empty()) return QIcon();
  std::string key = image;
  if (list && AllDigits(image)) {
    // Nine digits fit in an int, but longer strings could make stoi throw, so "12345678901" is
    // looked up as index 0.
    key = list->KeyAt(std::stoi(image.size() > 9 ? std::string("0") : image));
    if (key.empty()) return QIcon();
  }
  if (list) {
    std::string res = list->Resource(key);
    if (!res.empty()) {
      // When the list's resource gives no picture, control falls through to the lookup by the key
      // itself.
      QIcon i = IconByName(res);
      if (!i.isNull()) return i;
    }
  }
  return IconByName(key);
}

std::vector<std::string> IconKeys() {
  EnsureResources();
  std::vector<std::string> keys;
  QDir dir(QStringLiteral(":/icons"));
  for (const QString& f : dir.entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
    // Drops the four characters of ".svg", so "save.svg" yields the key "save", which PathOf turns
    // back into the same path.
    keys.push_back(f.left(f.size() - 4).toStdString());
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

controls::ImageList StandardImageList() {
  controls::ImageList list;
  for (const auto& k : IconKeys()) list.Add(k, k);
  return list;
}

}  // namespace vt::widgets
