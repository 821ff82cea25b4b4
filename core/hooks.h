// What the logic under the windows reaches above its own layer, in one struct: the backup's
// progress windows and notice mails; the folder commands' dialog, progress window and
// redraws; the status timer's widgets; the reorganisation's progress window; the presence
// layer's popups and windows; the definitions update's progress and news windows; the help
// window; the timers that step a running fetch; and what runs after a whole save of the
// stores. It lives in core/, the lowest layer that holds such logic, so that core/,
// pipeline/ and presence/ reach it alike. The windows fill it (WiredClient, PresenceWindows,
// the main window and its commands), tests set a group or a field; each may be left empty,
// and the logic then does without it. The windows' openers of each other are
// ui::windowHooks() (ui/hooks).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vt {

class CommandProgress;
class MainWindow;
struct FolderFields;
struct StatusControls;
struct clsMessage;

struct LogicHooks {
  // ---- backup (core/backup)
  struct Backup {
    // The progress window: caption and label; closed by progressHide.
    std::function<void(const std::string& caption, const std::string& label)> progressShow;
    std::function<void()> progressHide;
    // A notice mail into the window's default mailbox (sender name, subject, body).
    std::function<void(MainWindow& window, const std::string& name, const std::string& subject,
                       const std::string& body)>
        postNotice;
    // How far a restore is: `done` of `total` steps (each entry unpacked, each put in place,
    // and last the journal that says every file is in place), on the restore's thread.
    std::function<void(uint64_t done, uint64_t total)> progressStep;
  } backup;

  // ---- the folder tree's commands (core/folder_commands)
  struct FolderCommands {
    // Shows the folder dialog with that caption over the fields; true after Save.
    std::function<bool(FolderFields& fields, const std::string& caption)> editFolder;
    // A new progress window (none: the commands run without one).
    std::function<std::unique_ptr<CommandProgress>()> makeProgress;
    std::function<void()> DoRedraw;        // every pane for the selected node
    std::function<void()> InboxRedraw;     // the message list alone
    std::function<void()> ContactsRedraw;  // the contacts and favorites panes
    std::function<void()> InboxSetFocus;
    // The mailbox properties (Properties... on a mailbox node).
    std::function<void()> AccountEdit;
    // DoRedraw with the message list's rows kept in their places, each mail row styled again
    // from its record: after a change of how rows look, not of which rows show or their
    // order (Mark All as Read). Unset: DoRedraw.
    std::function<void()> RestyleRedraw;
    // Runs `step` again and again until it returns false, the windows serving their events
    // (not the user's input) between slices of a few tens of milliseconds, so that a long
    // pass over the records keeps them painted and their timers running. Unset: the steps
    // run at once. True when an exit request stopped it between two steps: the command
    // makes no further change then (what it did so far is whole and is saved).
    std::function<bool(const std::function<bool()>& step)> inSlices;
  } folders;

  // ---- presence (presence/presence)
  struct Presence {
    // The main window's "Available" check box (checked when unset).
    std::function<bool()> available;
    // Opens one contact-status popup (caption, text, online flag).
    std::function<void(const std::string&, const std::string&, int16_t)> showNotice;
    // Opens the window of one received message or alert (MessageShow).
    std::function<void(const clsMessage&)> showMessage;
    // Opens a chat window (mailbox key, address, name).
    std::function<void(const std::string&, const std::string&, const std::string&)> openChat;
  } presence;

  // ---- the status timer (pipeline/status)
  struct Status {
    // The window's widgets for the controls the status timer writes: called at the end of
    // every status tick (the window writes a widget only when its value differs).
    std::function<void(const StatusControls&)> show;
  } status;

  // ---- Organize Mailbox (pipeline/filing)
  // The progress window of the reorganisation ("Reorganizing...", "Please wait while the
  // items are reorganized...", a bar from 0 to the number of mails). Run shows it and runs
  // `step` again and again until it returns false, the window's events served between short
  // runs of it; Step moves the bar. Without Run the steps run at once, unseen.
  struct Reorganize {
    std::function<void(int32_t maximum, const std::function<bool()>& step)> Run;
    std::function<void(int32_t value)> Step;
  } reorganize;

  // ---- the definitions update (pipeline/definitions)
  struct Definitions {
    // Called whenever the progress window is to be shown or closed (the window follows
    // updateState()).
    std::function<void()> stateChanged;
    // Opens the news window (owned by the main window, not modal).
    std::function<void()> openNews;
  } definitions;

  // ---- the window's timers that step a running fetch: started when one starts, they rest
  // while none runs
  struct Wake {
    std::function<void()> publicIp;     // the public-address lookup (presence/public_ip)
    std::function<void()> definitions;  // the definitions fetch (pipeline/definitions)
  } wake;

  // ---- help pages (core/help)
  struct Help {
    // The client's help window: when set, ShowHelpTopic hands it the topic instead of asking
    // the shell.
    std::function<void(const std::string& topic)> viewer;
  } help;

  // ---- the whole store (core/document)
  // What SaveDocument calls after every store file was written whole (OnStoresSaved): the
  // intake deletes the bundles it kept until then. Registered once at start, never reset.
  std::vector<void (*)()> storesSaved;
};
LogicHooks& logicHooks();

}  // namespace vt
