// What the desktop hands to a start of the client: a mailto link or the path of a message
// file (its only argument), passed to the running client through a file in Temp.
#pragma once
#include <string>

namespace vt {

inline const char* kMailtoHandOver = "Temp/Mailto.dat";
inline const char* kEmlHandOver = "Temp/openeml.dat";

struct HandOver {
  std::string file;   // kMailtoHandOver or kEmlHandOver; "" when nothing is handed over
  std::string text;   // the link, or the absolute path
  std::string error;  // why the argument is not handed over ("" when it is, or none was given)
};

// A "mailto:" link (any letter case) as it is; an absolute path, or a "file://" address of
// this machine, of an existing regular file. Anything else is not handed over: a path that
// does not exist or is not absolute gives an error text for the standard error.
HandOver HandOverFromArgument(const std::string& argument);

// Writes the hand-over file into the data folder's Temp (complete or not at all). A file
// of the same kind that the client has not taken yet is waited for up to waitMs, never
// replaced. True when written; false for nothing to hand over or a failed write.
bool WriteHandOver(const HandOver& handOver, int waitMs = 10000);

// The message file named by the text of Temp/openeml.dat (quotes and surrounding blanks
// dropped): only an absolute path of a regular file is taken; "" otherwise.
std::string HandedOverEmlPath(const std::string& text);

}  // namespace vt
