// The main window fixture with contacts and groups, and a helper that acts on a modal
// dialog once it is shown (the command that opened it waits in its exec()).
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
#include "ui/contacts/contacts_pane.h"

namespace vt::test {

// Runs `act` on the first modal dialog of type D that is shown (polled, no fixed delay).
template <class D>
void WhenModal(std::function<void(D*)> act) {
  auto* t = new QTimer(qApp);
  t->setInterval(5);
  QObject::connect(t, &QTimer::timeout, [t, act] {
    auto* d = qobject_cast<D*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return;
    t->stop();
    t->deleteLater();
    act(d);
  });
  t->start();
}

class ContactsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    SetDialogs(nullptr);
    ASSERT_NE(scriptedDialogs(), nullptr);
  }
  static std::shared_ptr<clsContact> AddContact(const std::string& key, const std::string& account,
                                                const std::string& name, const std::string& email,
                                                const std::string& folder = "") {
    auto c = std::make_shared<clsContact>();
    c->ContactKey = key;
    c->ContactAccountKey = account;
    c->ContactName = name;
    c->ContactEmail = email;
    c->ContactFolder = folder;
    gContacts.Add(c);
    return c;
  }
  static std::shared_ptr<clsGroup> AddGroup(const std::string& key, const std::string& account,
                                            const std::string& name, const std::string& folder,
                                            const std::vector<std::string>& members = {}) {
    auto g = std::make_shared<clsGroup>();
    g->GroupKey = key;
    g->GroupAccountKey = account;
    g->GroupName = name;
    g->GroupFolder = folder;
    for (const auto& m : members) {
      auto item = std::make_shared<clsGroupItem>();
      item->ContactKey = m;
      g->GroupItems.Add(item);
    }
    gGroups.Add(g);
    return g;
  }
  std::vector<std::string> Texts(const controls::ListView& list) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= list.count(); ++i) out.push_back(list.Item(i)->Text);
    return out;
  }
  std::vector<DialogRequest>& Requests() { return scriptedDialogs()->requests; }
  ui::ContactsPane& contacts() { return *w().contactsPane(); }
  ui::FavoritesPane& favorites() { return *w().favoritesPane(); }
};

}  // namespace vt::test
