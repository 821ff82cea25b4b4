// The sound service of the client: one QSoundEffect per wave file; the desktop's beep.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "platform/sound/sound.h"

class QSoundEffect;

namespace vt {

class QtSound : public Sound {
 public:
  QtSound();
  ~QtSound() override;
  void Play(const std::string& path) override;
  void Close(const std::string& path) override;
  void Beep() override;

 private:
  std::map<std::string, std::unique_ptr<QSoundEffect>> effects_;
};

}  // namespace vt
