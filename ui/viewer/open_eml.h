// Message files from outside the store: an .eml file shown as a temporary message (no
// record in gMails, no row in the list, nothing left behind once its window closes). The
// main window opens the files a second start of the client hands in (Temp/openeml.dat).
#pragma once
#include <string>

namespace vt::ui {

class frmMail;

// Loads the .eml file, keeps it as "TempXML<n>.xml" in the data folder (its attached
// messages as .eml attachments, its inline pictures as files) and shows it in a new message
// window as a temporary message of the mailbox selected in the folder tree. The file itself
// is only read. nullptr when it cannot be loaded or shown; nothing is left behind then.
frmMail* DoOpenEML(const std::string& path);

// The same for a file of the user's (handed over, or chosen with "Open Mail File..."),
// without holding the window: a thread of its own reads, parses and keeps the file, and the
// window opens once the window's thread is free again. A file larger than a message may be
// is not read: a message box names it and the bound.
void OpenEmlFile(const std::string& path);

// Files still being read: how many (the window's thread).
int EmlFilesBeingRead();

}  // namespace vt::ui
