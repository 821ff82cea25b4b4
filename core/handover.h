// What the desktop hands to a start of the client: a mailto link or the path of a message
// file (its only argument), or, with no argument, the wish to see the window again. A
// client that already runs on the data folder takes it from a queue in Temp/HandOver: one
// file per start, taken oldest first. The queue is a folder, so the emptying of Temp at
// start-up (which keeps folders) never drops a hand-over that arrived while the client was
// starting, and hand-overs wait there while the client is busy.
#pragma once
#include <string>
#include <vector>

namespace vt {

// Single files another launcher may write; read and deleted like the queue's.
inline const char* kMailtoHandOver = "Temp/Mailto.dat";
inline const char* kEmlHandOver = "Temp/openeml.dat";
inline const char* kHandOverQueue = "Temp/HandOver/";

enum class HandOverKind { None, Mailto, MessageFile, ShowWindow };

struct HandOver {
  HandOverKind kind = HandOverKind::None;
  std::string text;   // the link, or the absolute path
  std::string error;  // why the arguments cannot be handed over ("" when they can)
};

// The arguments of a start, without the program's name. None: show the window. One
// "mailto:" link (any letter case) as it is, or one absolute path (or "file://" address of
// this machine) of a readable regular file. Anything else gives the reason as `error`.
HandOver HandOverFromArguments(const std::vector<std::string>& args);

// Puts the hand-over into the queue, written whole under a name that sorts after every one
// written before. False when there is nothing to hand over or the write failed (`why` then
// says what failed).
[[nodiscard]] bool QueueHandOver(const HandOver& handOver, std::string* why = nullptr);

// Takes the next hand-over: Temp/openeml.dat, Temp/Mailto.dat, then the queue oldest first.
// Each file is deleted as it is taken. Only a regular file of this user is read, never
// through a link and never waiting on a pipe; any other is deleted unread and skipped.
// False when none waits.
[[nodiscard]] bool TakeHandOver(HandOver& out);

// The message file named by the text of a message-file hand-over (quotes and surrounding
// blanks dropped): only an absolute path of a regular file is taken; "" otherwise.
std::string HandedOverEmlPath(const std::string& text);

}  // namespace vt
