// The sound service: plays one wave file from its start. The headless default records each
// request and plays nothing; the client installs the Qt player (platform/sound_qt).
#pragma once
#include <string>
#include <vector>

namespace vt {

class Sound {
 public:
  virtual ~Sound() = default;
  // Plays the wave file from its beginning, cutting off an earlier playing of the same
  // file. A missing or unreadable file plays nothing; nothing is reported.
  virtual void Play(const std::string& path) = 0;
  // Stops and releases the player of that file (nothing when it has none).
  virtual void Close(const std::string& path) = 0;
};

// Records the files asked for, in order.
class RecordingSound : public Sound {
 public:
  void Play(const std::string& path) override { played.push_back(path); }
  void Close(const std::string& path) override { closed.push_back(path); }
  std::vector<std::string> played;
  std::vector<std::string> closed;
};

// The process's sound service (a RecordingSound until one is installed).
Sound& sound();
// Installs the service (nullptr restores a fresh recording one). The caller keeps ownership.
void SetSound(Sound* service);
// The recording default, when it is the one installed; nullptr otherwise.
RecordingSound* recordingSound();

}  // namespace vt
