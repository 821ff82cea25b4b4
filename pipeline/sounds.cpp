/*
 * Resolves five fixed slots to wave files in the media folder and passes the chosen path to the
 * platform's sound object. The public functions only hand a slot number to Open, Play or Close,
 * which share the gDevices table. Play opens a slot that is not open yet, so callers need no
 * earlier open call.
 */
#include "pipeline/sounds.h"

#include "base/file_system.h"
#include "base/system.h"
#include "platform/sound/sound.h"

namespace vt {

namespace {
struct Device {
  const char* first;
  const char* fallback;
  std::string file;
  bool open = false;
};
// The position is the slot number that the wrappers below and SoundFile use, so reordering rows
// changes which sound plays.
Device gDevices[5] = {
    {"Windows XP Notify.wav", "notify.wav", "", false},
    {"chimes.wav", nullptr, "", false},
    {"Windows XP Exclamation.wav", "ding.wav", "", false},
    {"Windows XP Hardware Insert.wav", "ir_begin.wav", "", false},
    {"Windows XP Hardware Remove.wav", "ir_end.wav", "", false},
};

void Open(int i) {
  Device& d = gDevices[i];
  std::string media = modTools::GetMediaFolder();
  // Literal tests: the names are fixed, never patterns.
  auto exists = [](const std::string& p) { return modTools::FileExists(p) == 1; };
  d.file.clear();
  if (exists(media + d.first))
    d.file = media + d.first;
  else if (d.fallback && exists(media + d.fallback))
    d.file = media + d.fallback;
  // Set even when neither name was found, so later plays return at the empty path without testing
  // the files again until Close.
  d.open = true;
}
void Play(int i) {
  Device& d = gDevices[i];
  if (!d.open) Open(i);
  if (d.file.empty()) return;
  sound().Play(d.file);
}
void Close(int i) {
  Device& d = gDevices[i];
  // The path outlives the close: SoundFile keeps reporting it until the next Open clears it.
  if (d.open && !d.file.empty()) sound().Close(d.file);
  d.open = false;
}
}  // namespace

void SoundOpenMail() { Open(0); }
void SoundOpenMessage() { Open(1); }
void SoundOpenAlert() { Open(2); }
void SoundOpenSignon() { Open(3); }
void SoundOpenSignoff() { Open(4); }
void SoundPlayMail() { Play(0); }
void SoundPlayMessage() { Play(1); }
void SoundPlayAlert() { Play(2); }
void SoundPlaySignon() { Play(3); }
void SoundPlaySignoff() { Play(4); }
void SoundCloseMail() { Close(0); }
void SoundCloseMessage() { Close(1); }
void SoundCloseAlert() { Close(2); }
void SoundCloseSignon() { Close(3); }
void SoundCloseSignoff() { Close(4); }
std::string SoundFile(int index) { return index >= 0 && index < 5 ? gDevices[index].file : ""; }

}  // namespace vt
