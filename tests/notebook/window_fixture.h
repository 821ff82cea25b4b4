// The client's main window over the notebook fixture, with the notebook shown through
// its (hidden) "Show Notebook" item.
#pragma once
#include <QAction>
#include <QApplication>
#include <memory>

#include "core/startup.h"
#include "records/contact.h"
#include "tests/notebook/notebook_fixture.h"
#include "ui/frame/frm_main.h"
#include "ui/notebook/frm_note.h"
#include "ui/notebook/notebook_pane.h"

namespace vt::test {

class NotebookWindow : public NotebookFixture {
 protected:
  void InstallWindow() override {
    ResetShutdown();
    CreateFolders();
    window_ = std::make_unique<ui::frmMain>();
    SetMainWindow(window_.get());
  }
  void TearDown() override {
    for (ui::frmNote* n : ui::frmNote::OpenWindows()) delete n;
    SetMainWindow(nullptr);
    // Hidden first: a window closed by its destructor would lay out its lists after the
    // models they show are gone.
    window_->hide();
    window_.reset();
    ResetShutdown();
    NotebookFixture::TearDown();
  }
  ui::frmMain& w() { return *window_; }
  ui::NotebookPane& pane() { return *window_->notebookPane(); }
  void ShowNotebook() {
    if (!w().mnuViewNotebookChecked) pane().mnuViewNotebook()->trigger();
  }
  void Select(const std::string& key) {
    w().folderTree.nodes.Select(w().folderTree.FindKey(key));
    w().DoRedraw();
  }
  std::vector<std::string> Rows() {
    std::vector<std::string> keys;
    for (int32_t i = 1; i <= w().notebookList.rows.count(); ++i) keys.push_back(w().notebookList.rows.Item(i)->Key);
    return keys;
  }
  void SelectRows(std::initializer_list<const char*> keys) {
    auto& list = w().notebookList.rows;
    list.ClearSelection();
    for (const char* k : keys) {
      int32_t i = list.IndexOf(k);
      ASSERT_NE(i, -1) << k;
      list.Item(i)->Selected = true;
      list.Touch(i);
    }
  }

  std::unique_ptr<ui::frmMain> window_;
};

}  // namespace vt::test
