// The program's own icon set (SVG pictures compiled into the program) and the lookup of
// an image of a headless image list by key or by 1-based index.
#pragma once
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <string>

#include "platform/controls/controls.h"

namespace vt::widgets {

// The icon of a key of the icon set (":/icons/<key>.svg"); a null icon for an unknown key.
// A name that begins with ":" or "/" is taken as a resource or file path.
QIcon IconByName(const std::string& name);
// True when the icon set holds a picture of that key.
bool HasIcon(const std::string& key);

// The icon of an image of a list: `image` is a key of the list or a 1-based index written
// as digits. The list's resource name picks the picture; a key the list does not hold, or
// no list at all, falls back to the icon set's picture of the same key.
QIcon ImageIcon(const controls::ImageList* list, const std::string& image);

// An image list holding every key of the icon set, each mapped to its own picture; the
// panes may build narrower lists of their own.
controls::ImageList StandardImageList();

// Every key of the icon set, sorted.
std::vector<std::string> IconKeys();

}  // namespace vt::widgets
