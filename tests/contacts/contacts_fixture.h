// The main window fixture with the scripted dialogs for the contacts windows; modal dialogs
// are answered through WhenModal (the command that opened one waits in its exec()).
#pragma once
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

#include "core/contacts_panes.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "tests/mainwin/window_fixture.h"
#include "tests/support/modal.h"
#include "ui/contacts/contacts_pane.h"

namespace vt::test {

class ContactsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetDialogs(nullptr);
    ASSERT_NE(scriptedDialogs(), nullptr);
  }
  std::vector<std::string> Texts(const controls::ListView& list) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= list.count(); ++i) out.push_back(list.Item(i)->Text);
    return out;
  }
  std::vector<DialogRequest>& Requests() { return scriptedDialogs()->requests; }
  ui::ContactsPane& contacts() { return *w().contactsPane(); }
  // The main window on show, as the user sees it: its panes keep the rows on show current.
  void ShowWindow() {
    w().resize(900, 600);
    w().show();
    QApplication::processEvents();
  }
  ui::FavoritesPane& favorites() { return *w().favoritesPane(); }
};

}  // namespace vt::test
