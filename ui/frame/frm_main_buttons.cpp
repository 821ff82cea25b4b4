// The two rows of command buttons: the upper row under the menu bar (the letter commands),
// the lower row above the status bar (the folder and security commands).
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "ui/frame/frm_main.h"

namespace vt::ui {

void frmMain::ToolbarLayout(int32_t scaleWidth, int32_t g, int32_t upperTop, int32_t lowerTop, bool widths) {
  (void)scaleWidth;
  auto row = [&](std::vector<widgets::PictureButton*>& buttons, int32_t top) {
    const int y = twips(top), h = twips(375);
    if (!widths) {
      for (auto* b : buttons) b->move(b->x(), y);
      return;
    }
    // Equal buttons 15 twips apart fill the room from g to the width less g; the pixels
    // that do not divide evenly widen some of the gaps by one.
    const int n = static_cast<int>(buttons.size());
    const int left = twips(g), right = client_->width() - twips(g);
    const int gap = std::max(1, twips(15));
    const int w = std::max(0, (right - left - (n - 1) * gap) / n);
    const int extra = std::max(0, (right - left) - n * w - (n - 1) * gap);
    int x = left;
    for (int i = 0; i < n; ++i) {
      buttons[static_cast<std::size_t>(i)]->setGeometry(x, y, w, h);
      x += w + gap + (i < extra ? 1 : 0);
    }
  };
  row(upperButtons_, upperTop);
  row(lowerButtons_, lowerTop);
}

}  // namespace vt::ui
