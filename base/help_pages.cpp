/*
 * Appends the topic, passed through SafeFileName, to HelpFolder(), which must supply the
 * separator.
 */
#include "base/help_pages.h"

#include "base/file_names.h"
#include "base/paths.h"

namespace modTools {

std::string HelpTopicPath(const std::string& topic) {
  std::string t = SafeFileName(topic.empty() ? "introduction.htm" : topic);
  return vt::HelpFolder() + t;
}

}  // namespace modTools
