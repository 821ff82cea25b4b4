// The Qt forms of the dialog and shell services: message boxes, choice boxes, file,
// folder and colour dialogs; web pages, mail addresses and files handed to the desktop;
// programs started detached without a shell. The client installs them at start-up with
// vt::SetDialogs / vt::SetShell.
#pragma once
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "platform/shell/dialogs.h"

class QPrinter;
class QWidget;

namespace vt::widgets {

// "Text (*.txt)|*.txt|All (*.*)|*.*" -> "Text (*.txt);;All (*)": pairs of description and
// patterns (patterns separated by ";"); the pattern half decides what is shown in the
// brackets; "*.*" means every file; an empty trailing entry is ignored.
QString QtFileFilter(const std::string& filter);

// Where a file or folder dialog opens: a path with a folder part as given (a relative one
// taken from the home folder); a bare file name, or nothing, in the folder the last
// dialog's choice lay in, else in the user's home folder. Never the program's working
// folder.
QString FileDialogStart(const std::string& initial);
// Remembers the folder of a chosen file (or the chosen folder) for the next dialog.
void RememberDialogFolder(const QString& chosen, bool isFolder);

class QtDialogs : public Dialogs {
 public:
  MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) override;
  MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title,
                   MsgDefault preselected) override;
  int32_t Choose(const std::string& title, const std::string& text, const std::vector<std::string>& buttons) override;
  std::string OpenFileName(const std::string& title, const std::string& filter, const std::string& initial) override;
  std::string SaveFileName(const std::string& title, const std::string& filter, const std::string& initial) override;
  std::string FolderName(const std::string& title, const std::string& initial) override;
  int32_t ChooseColour(const std::string& title, int32_t initial) override;
  bool PrintDialog(const std::string& title, PrintSettings& settings) override;
  bool PageSetup(const std::string& title, PrintSettings& settings) override;

 private:
  static QWidget* Owner();
};

// A printer set up as the print dialog chose (a PDF writer for an output file).
std::unique_ptr<QPrinter> MakePrinter(const PrintSettings& settings);

class QtShell : public Shell {
 public:
  // Only "http://", "https://" and "mailto:" addresses (case ignored) are handed on.
  bool OpenUrl(const std::string& url) override;
  // An existing regular file, handed to the desktop's handler for its type.
  bool OpenFile(const std::string& path) override;
  // The program is started directly (no shell, no command line parsing).
  bool StartDetached(const std::string& program, const std::vector<std::string>& args, int64_t* pid = nullptr) override;
};

}  // namespace vt::widgets
