// Where the help pages are. Opening one is core/help.h's.
#pragma once
#include <string>

namespace modTools {

// The help page of a topic ("introduction.htm" when empty): the full path of the file
// shipped in help/ beside the program; the topic is reduced to a bare page name.
std::string HelpTopicPath(const std::string& topic);

}  // namespace modTools
