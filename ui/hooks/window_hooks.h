// What a window reaches of windows that other parts of the client own: the openers and
// services that the client's wiring (WiredClient) fills and tests set one by one. Each may
// be left empty; a window then does without it, as it says for each.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QPrinter;
class QWidget;

namespace vt {
class clsLetter;
class clsMail;
}  // namespace vt

namespace vt::ui {

class frmMail;

// What the address book returned: the chosen recipients joined by "; " ("" after Cancel),
// and SaveMode 1 when it was closed with its OK.
struct AddressBookResult {
  std::string addresses;
  int16_t SaveMode = 0;
};
// Opens the address book modally over owner with the recipients given (text as typed) for
// the mailbox accountKey and returns what it chose.
using AddressBookOpener =
    std::function<AddressBookResult(QWidget* owner, const std::string& addresses, const std::string& accountKey)>;

struct WindowHooks {
  // The address book of the mailbox dialog's "Edit Recipients" (none: it changes nothing).
  AddressBookOpener addressBook;

  // The letter window.
  struct Composer {
    // The address book picker for one mailbox, modal over owner: the chosen addresses
    // joined with "; ", "" after Cancel or an empty choice. Without a picker nothing is
    // chosen.
    std::function<std::string(QWidget* owner, const std::string& addresses, const std::string& accountKey)>
        pickAddresses;
    // Shows a message file (an attached ".eml") as a temporary message in a window of its own.
    std::function<void(const std::string& path)> openMessageFile;
  } composer;

  // The message window.
  struct Mail {
    // Opens a letter in a letter window (its Init has run when it returns true).
    std::function<bool(const std::shared_ptr<clsLetter>&)> openLetterWindow;
    // Reply, Reply All and Forward of the window's message.
    std::function<void(frmMail&)> onReply, onReplyAll, onForward;
    // Shows a message file (.eml) outside the store in a message window of its own.
    std::function<void(const std::string& path)> openEmlFile;
  } mail;

  // The note window: the main window's menu state, the selection of the message-list row
  // with a key, and the printer for "Print..." (false: cancelled; none: the print dialog).
  struct Note {
    std::function<void()> UpdateMenus;
    std::function<void(const std::string&)> SelectLine;
    std::function<bool(QPrinter&)> ChoosePrinter;
  } note;

  // The mailbox commands: what they reach of the panes.
  struct MailboxCommands {
    std::function<void()> DoRedraw;        // the panes for the selected node
    std::function<void()> ContactsRedraw;  // the contacts pane
  } mailboxCommands;

  // The server mailbox window.
  struct ServerMailbox {
    // Opens a message window on a record that stays outside the store (its file is the
    // window's to delete). Without it View opens nothing.
    std::function<bool(const std::shared_ptr<clsMail>&, QWidget* owner)> openMessage;
    // Called by Download after the fetched messages are stored and saved, just before they
    // are deleted on the server (tests stop the server here).
    std::function<void()> beforeServerDelete;
  } serverMailbox;
};

// The process's hooks (one set: there is one client window).
WindowHooks& windowHooks();

}  // namespace vt::ui
