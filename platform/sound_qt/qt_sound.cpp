#include "platform/sound_qt/qt_sound.h"

#include <QApplication>
#include <QSoundEffect>
#include <QUrl>
#include <filesystem>

namespace vt {

QtSound::QtSound() = default;
QtSound::~QtSound() = default;

void QtSound::Play(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return;
  auto& effect = effects_[path];
  if (!effect) {
    effect = std::make_unique<QSoundEffect>();
    effect->setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
  }
  effect->stop();
  effect->play();
}

void QtSound::Beep() { QApplication::beep(); }

void QtSound::Close(const std::string& path) {
  auto it = effects_.find(path);
  if (it == effects_.end()) return;
  it->second->stop();
  effects_.erase(it);
}

}  // namespace vt
