// A Qt status bar that shows the panels of the headless status bar (keyed panels with
// text, tool tip, picture, width in twips and visibility). A progress bar can be placed in
// a named panel.
#pragma once
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <map>
#include <string>

#include "platform/controls/controls.h"

namespace vt::widgets {

class StatusBarWidget : public QStatusBar {
  Q_OBJECT
 public:
  StatusBarWidget(controls::StatusBar* bar, const controls::ImageList* images, QWidget* parent = nullptr);

  // Reads every panel again (called on the model's notifications).
  void Refresh();
  // The progress bar shown inside a panel (created on first use, hidden until shown).
  QProgressBar* ProgressBar(const std::string& panelKey);
  void ShowProgress(const std::string& panelKey, bool show);
  void SetProgress(const std::string& panelKey, int percent);
  // The label showing a panel's text; nullptr for an unknown key.
  QLabel* PanelLabel(const std::string& key) const;
  QWidget* PanelWidget(const std::string& key) const;

 Q_SIGNALS:
  void PanelClick(const QString& key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct PanelView {
    QWidget* box = nullptr;
    QLabel* picture = nullptr;
    QLabel* text = nullptr;
    QProgressBar* progress = nullptr;
    std::string pictureKey;
  };
  controls::StatusBar* bar_;
  const controls::ImageList* images_;
  std::vector<std::string> order_;
  std::map<std::string, PanelView> views_;
};

}  // namespace vt::widgets
