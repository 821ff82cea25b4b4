// The dialogs of a client that nobody answers: every question is answered Yes and every box
// OK (the boxes are kept as ScriptedDialogs keeps them, the file dialogs come from its
// paths). Given a log file, each box's title is appended to it as a line "MsgBox\t<title>".
#pragma once
#include <cstdio>
#include <string>
#include <utility>

#include "platform/shell/dialogs.h"

namespace vt::test {

class YesDialogs : public ScriptedDialogs {
 public:
  YesDialogs() = default;
  explicit YesDialogs(std::string log) : log_(std::move(log)) {}

  MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) override {
    return MsgBox(text, buttons, icon, title, MsgDefault::First);
  }
  MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title,
                   MsgDefault preselected) override {
    (void)ScriptedDialogs::MsgBox(text, buttons, icon, title, preselected);
    if (!log_.empty()) {
      if (FILE* f = std::fopen(log_.c_str(), "a")) {
        std::fprintf(f, "MsgBox\t%s\n", title.c_str());
        std::fclose(f);
      }
    }
    return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgResult::Yes : MsgResult::OK;
  }

 private:
  std::string log_;
};

}  // namespace vt::test
