/*
 * Builds the panels once and then changes them by key. The setters call Touch only after a real
 * change, so writing the same value again causes no notification.
 */
#include "models/status_line.h"

namespace vt {

void StatusLine::Ensure() {
  static const struct {
    const char* key;
    int32_t width;
  } kDesign[] = {{"message", 0}, {"progress", 1500}, {"items", 2200}, {"security", 1600}, {"status", 1500}};
  for (const auto& d : kDesign) {
    // A panel that exists is left alone, so calling this again neither doubles it nor hides a
    // progress panel that is showing.
    if (panels.Item(std::string(d.key))) continue;
    controls::Panel* p = panels.Add(d.key, d.width);
    if (p && std::string(d.key) == "progress") {
      p->Visible = false;
      panels.Touch();
    }
  }
}

std::string StatusLine::Picture(const std::string& key) const {
  const controls::Panel* p = panels.Item(key);
  return p ? p->Picture : std::string();
}

void StatusLine::SetPicture(const std::string& key, const std::string& picture) {
  controls::Panel* p = panels.Item(key);
  // An unknown key ends here as well, before the pointer is used.
  if (!p || p->Picture == picture) return;
  p->Picture = picture;
  panels.Touch();
}

bool StatusLine::Visible(const std::string& key) const {
  const controls::Panel* p = panels.Item(key);
  return p && p->Visible;
}

void StatusLine::SetVisible(const std::string& key, bool visible) {
  controls::Panel* p = panels.Item(key);
  if (!p || p->Visible == visible) return;
  p->Visible = visible;
  panels.Touch();
}

int32_t StatusLine::Width(const std::string& key) const {
  const controls::Panel* p = panels.Item(key);
  // 0 has two meanings: no such panel, or "message", whose design width is 0.
  return p ? p->Width : 0;
}

}  // namespace vt
