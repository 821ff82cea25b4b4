// Every message box, file, colour, font and print dialog and every shell request goes
// through these two services, so that tests (offscreen) can read what was asked and answer.
// The client installs Qt implementations; the default ones answer from a script.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vt {

enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
// Values as the message box answers them.
enum class MsgResult { OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7 };
// The button a message box preselects (the one Enter presses), counted in the order of
// MsgButtons: for YesNo, Second is No.
enum class MsgDefault { First = 1, Second = 2, Third = 3 };
// The answer of the button at that place of the set; a place the set lacks gives the first.
MsgResult ButtonAt(MsgButtons buttons, MsgDefault place);

struct DialogRequest {
  enum Kind { MessageBox, Choice, OpenFile, SaveFile, Folder, Colour, Font, Print, Input } kind = MessageBox;
  std::string title;
  std::string text;
  MsgButtons buttons = MsgButtons::OK;
  MsgIcon icon = MsgIcon::None;
  MsgDefault preselected = MsgDefault::First;
  std::vector<std::string> choices;  // button captions of a Choice, in order
  std::string filter;                // file dialogs: "Text (*.txt)|*.txt|All (*.*)|*.*"
  std::string initial;               // file dialogs: initial folder or file name
  bool masked = false;               // input box: the typed text is a password
};

// What a print or page set-up dialog chose. An output file means printing into that PDF
// file instead of a printer; an empty printer name is the system's default printer.
struct PrintSettings {
  std::string printerName;
  std::string outputFile;
  int32_t copies = 1;
  int32_t fromPage = 0, toPage = 0;  // 0 and 0: every page
  bool landscape = false;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title) = 0;
  // The same box with another button preselected. A service that cannot preselect shows
  // the plain box.
  virtual MsgResult MsgBox(const std::string& text, MsgButtons buttons, MsgIcon icon, const std::string& title,
                           MsgDefault preselected) {
    (void)preselected;
    return MsgBox(text, buttons, icon, title);
  }
  // A modal question with custom buttons; the answer is the 0-based index of the button
  // pressed, -1 when the window was closed without one.
  virtual int32_t Choose(const std::string& title, const std::string& text,
                         const std::vector<std::string>& buttons) = 0;
  // File dialogs: the chosen path, "" when cancelled.
  virtual std::string OpenFileName(const std::string& title, const std::string& filter, const std::string& initial) = 0;
  virtual std::string SaveFileName(const std::string& title, const std::string& filter, const std::string& initial) = 0;
  virtual std::string FolderName(const std::string& title, const std::string& initial) = 0;
  // Colour as RGB (red + 256 green + 65536 blue); -1 when cancelled.
  virtual int32_t ChooseColour(const std::string& title, int32_t initial) = 0;
  // The print dialog: true and the settings filled when the user chose to print, false
  // when cancelled. A service without printing cancels.
  virtual bool PrintDialog(const std::string& title, PrintSettings& settings) {
    (void)title;
    (void)settings;
    return false;
  }
  // The page set-up dialog: true when confirmed (orientation in the settings).
  virtual bool PageSetup(const std::string& title, PrintSettings& settings) {
    (void)title;
    (void)settings;
    return false;
  }
  // A one-line input box: true after OK with the typed text in response (possibly "");
  // false after Cancel or any other close, response "". masked: every typed character is
  // shown as a mask character (passwords). okCaption "" keeps "OK".
  virtual bool InputBox(const std::string& title, const std::string& prompt, const std::string& okCaption, bool masked,
                        std::string& response) {
    (void)title, (void)prompt, (void)okCaption, (void)masked;
    response.clear();
    return false;
  }
};

// Shell requests: web pages, mail addresses and files the user chose to open; programs
// started detached without a shell. True when the request was handed on. StartDetached
// puts the started process's id into `pid` when given (0 when it is not known).
class Shell {
 public:
  virtual ~Shell() = default;
  [[nodiscard]] virtual bool OpenUrl(const std::string& url) = 0;
  [[nodiscard]] virtual bool OpenFile(const std::string& path) = 0;
  [[nodiscard]] virtual bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                                           int64_t* pid = nullptr) = 0;
};

// Answers from a queue and records every request; an empty queue answers the preselected
// button (the first unless the caller chose another) or "cancelled" for file dialogs.
class ScriptedDialogs : public Dialogs {
 public:
  std::vector<DialogRequest> requests;
  std::deque<int32_t> answers;    // MsgResult values, or Choice indexes
  std::deque<std::string> paths;  // answers of the file and folder dialogs
  std::deque<int32_t> colours;
  // Answers of the print dialog: a PDF file to print into; "" or an empty queue cancels.
  std::deque<std::string> printFiles;
  std::deque<std::optional<std::string>> inputs;  // input boxes: a text is OK, nullopt cancels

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
  // An empty queue cancels.
  bool InputBox(const std::string& title, const std::string& prompt, const std::string& okCaption, bool masked,
                std::string& response) override;
};

// Records requests; starts programs for real (StartProgramDetached), opens nothing else.
class RecordingShell : public Shell {
 public:
  struct Request {
    std::string verb;  // "url", "file", "start"
    std::string target;
    std::vector<std::string> args;
  };
  std::vector<Request> requests;
  bool startForReal = true;
  bool OpenUrl(const std::string& url) override;
  bool OpenFile(const std::string& path) override;
  bool StartDetached(const std::string& program, const std::vector<std::string>& args, int64_t* pid = nullptr) override;
};

// The process's services; scripted/recording ones until the client installs its own.
Dialogs& dialogs();
void SetDialogs(Dialogs* d);         // nullptr restores a fresh scripted one; caller keeps ownership
ScriptedDialogs* scriptedDialogs();  // the default one when it is in use, else nullptr
Shell& shell();
void SetShell(Shell* s);
RecordingShell* recordingShell();

// StartProgram (platform/shell/programs.h) with the standard streams on /dev/null. True
// when the program could be executed; `pid` (when given) gets its process id.
[[nodiscard]] bool StartProgramDetached(const std::string& program, const std::vector<std::string>& args,
                                        int64_t* pid = nullptr);

}  // namespace vt
