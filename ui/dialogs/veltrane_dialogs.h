// The client's dialog service: the Qt message boxes and file dialogs, with the program's
// own folder picker (frmPathname) and input dialog (frmInput) behind FolderName and
// InputBox. The client installs it at start-up (vt::SetDialogs).
#pragma once
#include "platform/widgets/qt_dialogs.h"

namespace vt::ui {

class VeltraneDialogs : public widgets::QtDialogs {
 public:
  // frmPathname with the title as caption ("" keeps "Save where?"), the initial folder
  // selected when it exists; "" after Cancel.
  std::string FolderName(const std::string& title, const std::string& initial) override;
  // frmInput; its text box masks only when masked.
  bool InputBox(const std::string& title, const std::string& prompt, const std::string& okCaption, bool masked,
                std::string& response) override;
};

}  // namespace vt::ui
