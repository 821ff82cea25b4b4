
/*
 * Looks up the viewer hook at each call, so a help window installed later takes over from the
 * shell at once.
 */
#include "core/help.h"
#include "base/help_pages.h"
#include "core/hooks.h"
#include "platform/shell/dialogs.h"

namespace modTools {

void ShowHelpTopic(const std::string& topic) {
  const auto& viewer = vt::logicHooks().help.viewer;
  if (viewer) {
    viewer(topic.empty() ? "introduction.htm" : topic);
    return;
  }
  (void)vt::shell().OpenFile(HelpTopicPath(topic));
}

void ShowHelpTopic(int32_t /*ownerWindow*/, const std::string& topic) { ShowHelpTopic(topic); }

}  // namespace modTools
