/*
 * Holds the process's sound service: the installed one, or a recording default that
 * SetSound(nullptr) replaces, dropping its records and ending earlier pointers to it.
 */
#include "platform/sound/sound.h"

#include <memory>

namespace vt {
namespace {
std::unique_ptr<RecordingSound> gDefault = std::make_unique<RecordingSound>();
Sound* gInstalled = nullptr;
}  // namespace

Sound& sound() { return gInstalled ? *gInstalled : *gDefault; }

void SetSound(Sound* service) {
  gInstalled = service;
  if (!service) gDefault = std::make_unique<RecordingSound>();
}

RecordingSound* recordingSound() { return gInstalled ? nullptr : gDefault.get(); }

}  // namespace vt
