// Message files from outside the store: an .eml file shown as a temporary message (no
// record in gMails, no row in the list, nothing left behind once its window closes), and
// the hand-in of such a file by a second start of the client (Temp/openeml.dat).
#pragma once
#include <string>

namespace vt::ui {

class frmMail;

// Loads the .eml file, keeps it as "TempXML<n>.xml" in the data folder (its attached
// messages as .eml attachments, its inline pictures as files) and shows it in a new message
// window as a temporary message of the mailbox selected in the folder tree. The file itself
// is only read. nullptr when it cannot be loaded or shown; nothing is left behind then.
frmMail* DoOpenEML(const std::string& path);

// The hand-in tick (every 500 ms while gReady is 1): when Temp/openeml.dat exists, it is
// read and deleted, and the absolute path it holds (quotes removed) is opened.
void EmlHandInTick();

}  // namespace vt::ui
