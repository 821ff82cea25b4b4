// The five sounds of the client: new mail, instant message, alert, contact sign-on and
// sign-off. Each takes its wave file from the media folder (the first name, else the
// fallback) when it is opened; with neither file the sound stays silent.
#pragma once
#include <string>

namespace vt {

void SoundOpenMail();
void SoundOpenMessage();
void SoundOpenAlert();
void SoundOpenSignon();
void SoundOpenSignoff();
void SoundPlayMail();
void SoundPlayMessage();
void SoundPlayAlert();
void SoundPlaySignon();
void SoundPlaySignoff();
void SoundCloseMail();
void SoundCloseMessage();
void SoundCloseAlert();
void SoundCloseSignon();
void SoundCloseSignoff();
// The file a sound was opened with ("" when none); index 0 mail .. 4 sign-off.
std::string SoundFile(int index);

}  // namespace vt
