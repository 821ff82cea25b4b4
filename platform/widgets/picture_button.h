// A command button with a picture, a caption and a tool tip, a face colour (toggle
// buttons show "on" by a darker face) and a marked state that draws a frame around it.
#pragma once
#include <QPushButton>
#include <cstdint>
#include <string>

namespace vt::widgets {

class PictureButton : public QPushButton {
  Q_OBJECT
 public:
  explicit PictureButton(const QString& caption = QString(), QWidget* parent = nullptr);

  // The icon set's picture of that key ("" for none).
  void SetPicture(const std::string& key);
  const std::string& Picture() const { return picture_; }
  // Face colour as red + 256 green + 65536 blue; the default is RGB(192,192,192).
  void SetFaceColor(int32_t rgb);
  int32_t FaceColor() const { return face_; }
  void SetMarked(bool marked);
  bool Marked() const { return marked_; }
  std::string Tag;

  static constexpr int32_t kFaceDefault = 192 + 256 * 192 + 65536 * 192;
  static constexpr int32_t kFaceOn = 128 + 256 * 128 + 65536 * 128;

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  std::string picture_;
  int32_t face_ = kFaceDefault;
  bool marked_ = false;
};

}  // namespace vt::widgets
