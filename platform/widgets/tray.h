// The notification-area icon. Where the desktop has no tray (the offscreen platform,
// some desktops), Available() is false and Show() does nothing: the caller shows the
// main window instead.
#pragma once
#include <QObject>
#include <QPoint>
#include <string>

class QMenu;
class QSystemTrayIcon;

namespace vt::widgets {

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  explicit TrayIcon(QObject* parent = nullptr);
  ~TrayIcon() override;

  static bool Available();
  // True when the icon is now shown.
  bool Show();
  void Hide();
  bool Visible() const;
  // The icon set's picture of that key; written only when it differs.
  void SetIcon(const std::string& key);
  const std::string& IconKey() const { return icon_; }
  void SetToolTip(const std::string& tip);
  const std::string& ToolTip() const { return tip_; }
  void SetMenu(QMenu* menu);

 Q_SIGNALS:
  void LeftClick();
  void DoubleClick();
  void RightClick(const QPoint& globalPos);

 private:
  QSystemTrayIcon* tray_ = nullptr;
  std::string icon_;
  std::string tip_;
  QMenu* menu_ = nullptr;
};

}  // namespace vt::widgets
