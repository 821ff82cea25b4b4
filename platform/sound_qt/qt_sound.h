// The sound service of the client: one QSoundEffect per wave file, which plays the file as
// opened by our own helper (a regular file, never waited on) through its descriptor; the
// desktop's beep.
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
  // A wave file's effect and the descriptor it reads, open while the effect lives.
  struct Effect {
    std::unique_ptr<QSoundEffect> effect;
    int fd = -1;
    Effect() = default;
    Effect(const Effect&) = delete;
    Effect& operator=(const Effect&) = delete;
    ~Effect();
  };
  std::map<std::string, Effect> effects_;
};

}  // namespace vt
