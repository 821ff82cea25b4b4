// The client's settings that are not part of a mailbox, and their file "Prefs.dat".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "base/oledate.h"

// ---- settings kept in Prefs.dat (start values: vt::ResetPrefsGlobals)
extern std::string gBackupPath;  // archive of the automatic backup
extern int32_t gTipsAtStartup;   // 1: tips when the main window is first shown
extern int16_t gPrefsSpare;      // kept only to be written back
// gPrefsOld, set when the file read was older than ours, is the mailbox store's (records/globals.h).
extern int16_t gSecurityLevel;     // 1 No, 2 Low, 3 Normal, 4 High
extern std::string gSpamKeywords;  // definitions lists
extern std::string gBannedExtensions;
extern std::string gBlacklist;
extern std::vector<std::string> gSafeExtensions;  // attachment types the user approved
extern int16_t gNewsVersion;                      // last product news seen
extern int16_t gMainWindowState;                  // 0 normal, 1 minimised, 2 maximised
extern int32_t gMainWindowLeft, gMainWindowTop, gMainWindowWidth, gMainWindowHeight;  // twips
extern int16_t gItemWindowState;  // last closed letter or viewer window
extern int32_t gItemWindowLeft, gItemWindowTop, gItemWindowWidth, gItemWindowHeight;

// ---- process-wide values the start-up gives (never saved)
extern int32_t gMessagesPending;
extern int32_t gNumAlerts;
extern int32_t gAlertBackColor;
extern int32_t gColorNavy;
extern int32_t gColorDarkRed;
extern int32_t gBorders;
extern vt::OleDate gLastBackup;
extern vt::OleDate gLastUpdate;

namespace vt {

class MainWindow;

constexpr int32_t kPrefsVersion = 75;
inline const char* kPrefsFile = "Prefs.dat";
inline const char* kDefaultBannedExtensions =
    "bat, chm, cmd, com, cpl, csr, dll, exe, hta, inf, ini, ocx, pgm, pif, scr, vb, vbe, vbs, wsc";

// The default archive of the automatic backup: "Veltrane Backup.vbf" in the home folder.
std::string DefaultBackupPath();

// Resets the globals above to their start values.
void ResetPrefsGlobals();

// Reads gDataPath + "Prefs.dat" and applies every field to the globals, the main window's
// menus, pane sizes and message-list columns. A missing file changes nothing; a damaged
// one keeps what was read before the damage. False when the file did not read whole: a field
// could not be read, or bytes follow the last field.
bool PrefsLoad(MainWindow& window);
// Writes gDataPath + "Prefs.dat" (version 75, every field). False when the write failed.
[[nodiscard]] bool PrefsSave(const MainWindow& window);
// The bytes PrefsSave writes.
std::string PrefsEncode(const MainWindow& window);

// Gives the message list its seven columns when it has fewer, at the widths they keep until
// Prefs.dat sets those of the last four: 1 the hidden sort text, 2 flag, 3 paperclip,
// "Subject", "Address", "Date", "Time".
void InboxColumnsEnsure(MainWindow& window);

// Called after the spam keywords were read, so that the screening rebuilds its list.
void SetSpamKeywordsLoader(void (*fn)());

}  // namespace vt
