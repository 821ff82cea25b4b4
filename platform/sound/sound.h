// The sound service: plays one wave file from its start, and the system's short warning
// beep. The headless default records each request and plays nothing; the client installs the Qt player
// (platform/sound_qt).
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
  // The system's warning beep (a command that cannot be carried out).
  virtual void Beep() = 0;
};

// Records the files asked for, in order, and counts the beeps.
class RecordingSound : public Sound {
 public:
  void Play(const std::string& path) override { played.push_back(path); }
  void Close(const std::string& path) override { closed.push_back(path); }
  void Beep() override { ++beeps; }
  std::vector<std::string> played;
  std::vector<std::string> closed;
  int beeps = 0;
};

// The process's sound service (a RecordingSound until one is installed).
Sound& sound();
// Installs the service (nullptr restores a fresh recording one). The caller keeps ownership.
void SetSound(Sound* service);
// The recording default, when it is the one installed; nullptr otherwise.
RecordingSound* recordingSound();

}  // namespace vt
