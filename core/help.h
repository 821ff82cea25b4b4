// Opening the help pages: through the client's help window when one is installed, else
// through the shell service (the page viewer of the desktop).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace modTools {

// Opens the help page of a topic ("introduction.htm" when empty) through the shell service.
// A missing page shows only what the page viewer shows; nothing is reported.
void ShowHelpTopic(const std::string& topic);
void ShowHelpTopic(int32_t ownerWindow, const std::string& topic);

}  // namespace modTools
