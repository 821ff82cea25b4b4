
#include "core/help.h"
#include "base/help_pages.h"
#include "platform/shell/dialogs.h"

namespace modTools {

namespace {
std::function<void(const std::string&)>& Viewer() {
  static std::function<void(const std::string&)> viewer;
  return viewer;
}
}  // namespace

void SetHelpViewer(std::function<void(const std::string& topic)> viewer) { Viewer() = std::move(viewer); }

void ShowHelpTopic(const std::string& topic) {
  if (Viewer()) {
    Viewer()(topic.empty() ? "introduction.htm" : topic);
    return;
  }
  vt::shell().OpenFile(HelpTopicPath(topic));
}

void ShowHelpTopic(int32_t /*ownerWindow*/, const std::string& topic) { ShowHelpTopic(topic); }

}  // namespace modTools
