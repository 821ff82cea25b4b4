// Process-wide state of the client and the transfer program, in one place.
// Tests reset it with vt::ResetGlobals().
#pragma once
#include <cstdint>
#include <string>

// The data folder, with a trailing "/". Every path of the program is relative to it.
extern std::string gDataPath;
// 1 when the client is ready (start-up finished, no long command running).
extern int32_t gReady;
// The number of open editing windows.
extern int32_t gNumWindows;
// Hours east of UTC of the local zone now, rounded to whole hours (the main window keeps it
// current; the date parser applies the platform's zone rules at each date instead).
extern int16_t gLocalZone;
// 1 after the main window was shown from the tray.
extern int32_t gMainVisible;
// 1 on the first start on an empty data folder.
extern int32_t gFirstStart;

namespace vt {
// Resets every scalar global to its start value (the data path to DefaultDataFolder()).
void ResetCoreGlobals();
// Hooks that other layers register so that ResetGlobals() clears their state too.
void RegisterGlobalReset(void (*fn)());
void ResetGlobals();

// The editing windows counted in gNumWindows change the count only through these two, so
// that whoever listens (the main window's backup menu items) follows every open and close.
void WindowOpened();
void WindowClosed();
// The one listener, called after every change of gNumWindows (nullptr: none).
void SetWindowCountListener(void (*fn)());
}  // namespace vt
