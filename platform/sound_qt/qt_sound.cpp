#include "platform/sound_qt/qt_sound.h"

#include <unistd.h>

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>
#include <string>

#include "base/file_system.h"

namespace vt {

QtSound::QtSound() = default;
QtSound::~QtSound() = default;

QtSound::Effect::~Effect() {
  effect.reset();
  if (fd >= 0) ::close(fd);
}

void QtSound::Play(const std::string& path) {
  if (path.empty()) return;
  auto found = effects_.find(path);
  if (found == effects_.end()) {
    const int fd = modTools::OpenFileToRead(path);
    if (fd < 0) return;
    Effect& e = effects_[path];
    e.fd = fd;
    e.effect = std::make_unique<QSoundEffect>();
    // The descriptor's name; the fragment, which the file's name ignores, keeps the sample
    // apart from one read earlier through a descriptor of the same number.
    static unsigned long long played = 0;
    QUrl source = QUrl::fromLocalFile(QStringLiteral("/proc/self/fd/%1").arg(fd));  // raw open: our descriptor
    source.setFragment(QString::number(++played));
    e.effect->setSource(source);  // raw open: our descriptor
    found = effects_.find(path);
  }
  found->second.effect->stop();
  found->second.effect->play();
}

void QtSound::Beep() { QApplication::beep(); }

void QtSound::Close(const std::string& path) {
  auto it = effects_.find(path);
  if (it == effects_.end()) return;
  it->second.effect->stop();
  effects_.erase(it);
}

}  // namespace vt
