// Delete Folder and Delete Mailbox over thousands of mails on the client's window: the rows
// leave the message list's view together, the window keeps serving its events meanwhile,
// and every record, message file and row of the folder or mailbox goes.
#include <QAbstractItemModel>
#include <QTimer>
#include <string>

#include "records/globals.h"
#include "tests/folders/fixture.h"
#include "ui/dialogs/frm_folder_commands.h"
#include "ui/frame/frm_main.h"
#include "ui/messagelist/message_pane.h"

namespace vt::test {
namespace {

class LongDelete : public FolderTest {
 protected:
  void SetUp() override {
    // The client's window instead of the headless one, before the records come.
    setenv("XDG_CONFIG_HOME", (dir_.path() + "/config").c_str(), 1);
    ResetGlobals();
    main_ = std::make_unique<ui::frmMain>();
    SetMainWindow(main_.get());
    SetDialogs(nullptr);
    gDataPath = dir_.path() + "/data/";
    std::filesystem::create_directories(gDataPath + "Temp");
    gReady = 1;
    AddNewMailbox(A, "Home")->AccountDefault = 1;
    AddNewMailbox(B, "Work Box");
    AddFolder("T" + std::string(A), A, "Trash", kTrash);
    AddFolder("W1", A, "Work");
    ui::InstallFolderCommands(main_->folderPane(), main_.get());
    vt::logicHooks().folders.DoRedraw = [this] { main_->DoRedraw(); };
    main_->resize(1200, 800);
    main_->show();
  }
  void TearDown() override {
    vt::logicHooks().folders = {};
    SetMainWindow(nullptr);
    main_.reset();
    ResetGlobals();
  }
  std::unique_ptr<ui::frmMain> main_;
};

// The list's current row is its last, where the removals begin: once every removed row
// left the view on its own and the view laid out every row again after each (a time that
// grew with the square of the rows, seconds at 30,000), with no event served until the end.
TEST_F(LongDelete, FolderAndMailboxOfThousandsOfMailsLeaveTheViewTogether) {
  constexpr int kMails = 4000;
  const struct {
    const char* what;
    std::string node, account, folder;
  } cases[] = {{"folder", "W1", A, "W1"}, {"mailbox", B, B, B}};
  int kept = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 0; i < kMails; ++i) AddMail(c.what + std::to_string(i), c.account, c.folder);
    AddMail(std::string("kept-") + c.what, A, A);
    Select(c.node);
    ASSERT_EQ(w().messageList.rows.count(), kMails);
    widgets::ListViewWidget* view = main_->messagePane()->list();
    QAbstractItemModel* model = view->model();
    view->setCurrentIndex(model->index(kMails - 1, 1));
    int removals = 0, ticks = 0;
    QMetaObject::Connection removed = QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved,
                                                       [&] { ++removals; });
    QTimer tick;  // one of the window's timers
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    boxes().answers.push_back(static_cast<int32_t>(MsgResult::Yes));
    FolderDelete(w());
    tick.stop();
    QObject::disconnect(removed);

    EXPECT_EQ(removals, 0) << "no row left the view on its own";
    EXPECT_GT(ticks, 0) << "the window's timers ran while the mails were removed";
    EXPECT_EQ(gMails.count(), ++kept) << "only the mails elsewhere stay";
    EXPECT_FALSE(Exists(std::string("Mail") + c.what + "0.xml"));
    EXPECT_FALSE(Exists(std::string("Mail") + c.what + std::to_string(kMails - 1) + ".xml"));
    EXPECT_TRUE(Exists(std::string("Mailkept-") + c.what + ".xml"));
    EXPECT_EQ(w().folderTree.FindKey(c.node), -1);
    for (int32_t i = 1; i <= w().messageList.rows.count(); ++i)
      EXPECT_NE(gMails.FindIndex(w().messageList.rows.Item(i)->Key), -1) << "a row of a removed mail stayed";
    EXPECT_EQ(gReady, 1);
  }
}

}  // namespace
}  // namespace vt::test
