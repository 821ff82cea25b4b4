/*
 * Opens a help topic's file through the shell; the owner window is ignored.
 */
#include "core/base/files.h"
#include "platform/shell/dialogs.h"

namespace modTools {

void ShowHelpTopic(const std::string& topic) { vt::shell().OpenFile(HelpTopicPath(topic)); }

void ShowHelpTopic(int32_t /*ownerWindow*/, const std::string& topic) { ShowHelpTopic(topic); }

}  // namespace modTools
