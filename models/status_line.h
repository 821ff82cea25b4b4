// The status line's model: the panels "message", "progress", "items", "security" and
// "status" of the main window, each with a text, a picture and a visibility. The logic
// writes it; the client's status bar shows `panels` and redraws on their notifications.
#pragma once
#include <cstdint>
#include <string>

#include "platform/controls/controls.h"

namespace vt {

class StatusLine {
 public:
  controls::StatusBar panels;

  // Adds the panels that are missing, in their order, with their widths in twips:
  // "message" takes the rest, "progress" 1500 (hidden until a transfer reports
  // progress), "items" 2200, "security" 1600, "status" 1500.
  void Ensure();

  // A panel's text; "" for an unknown panel.
  std::string Text(const std::string& key) const { return panels.Text(key); }
  // Sets a panel's text; nothing for an unknown panel or the same text.
  void SetText(const std::string& key, const std::string& text) { panels.SetText(key, text); }
  // A panel's picture (an image key, "" for none); "" for an unknown panel.
  std::string Picture(const std::string& key) const;
  // Sets a panel's picture; nothing for an unknown panel or the same picture.
  void SetPicture(const std::string& key, const std::string& picture);
  // Whether a panel shows; false for an unknown panel.
  bool Visible(const std::string& key) const;
  // Shows or hides a panel; nothing for an unknown panel or the same state.
  void SetVisible(const std::string& key, bool visible);
  // A panel's width in twips; 0 for an unknown panel or one that takes the rest.
  int32_t Width(const std::string& key) const;
};

}  // namespace vt
