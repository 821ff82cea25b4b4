// Real-world mail opened in the message window as the client opens a message file: the
// pictures of a multipart/related show in the body whatever their disposition and wherever
// the page stands, and attachments are listed, shown and opened under names that read as
// they are (an attached message as ".eml", opened in a message window of its own).
// With VELTRANE_SCREENSHOT=<shot>.png set, the windows are saved for a person to look at:
// <shot>.png and <shot>-related-root-after-picture.png (the pictures), <shot>-attachments.png.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include "base/file_names.h"
#include "base/file_system.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/screenshot.h"
#include "tests/viewer/viewer_fixture.h"
#include "ui/hooks/window_hooks.h"
#include "ui/preview/attachment_list.h"
#include "ui/viewer/open_eml.h"

namespace vt::test {
namespace {

const std::string kMail = VELTRANE_TEST_DATA "/mail/";

std::vector<std::string> RowTexts(ui::frmMail& w, bool icons) {
  std::vector<std::string> out;
  const controls::ListView& rows = w.lslFiles()->lstFiles;
  for (int32_t i = 1; i <= rows.count(); ++i) out.push_back(icons ? rows.Item(i)->SmallIcon.str() : rows.Item(i)->Text);
  return out;
}

// Lays the body out so that its pictures are asked for.
void Settle(ui::frmMail& w) {
  w.WebBrowser1()->grab();
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 300) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST_F(ViewerTest, RelatedPicturesShowInTheBodyAndAreNotListed) {
  struct Case {
    const char* file;
    int pictures;
    std::vector<std::string> rows;
    const char* text;
  } cases[] = {
      {"related-pictures-as-attachments.eml", 4, {"prices.pdf"}, "Winter sale"},
      {"related-root-after-picture.eml", 1, {}, "Sales are up."},
  };
  const QString shot = widgets::ScreenshotRequest();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ui::frmMail* w = ui::DoOpenEML(kMail + c.file);
    ASSERT_NE(w, nullptr);
    w->resize(900, 640);
    Settle(*w);
    EXPECT_EQ(RowTexts(*w, false), c.rows);
    EXPECT_EQ(w->lslFiles()->view()->isVisible(), !c.rows.empty());
    EXPECT_EQ(w->MailItem->MailPictures.count(), c.pictures);
    EXPECT_EQ(w->WebBrowser1()->LoadedResources().size(), c.pictures)
        << w->WebBrowser1()->LoadedResources().join(", ").toStdString();
    EXPECT_TRUE(w->WebBrowser1()->RefusedResources().isEmpty())
        << w->WebBrowser1()->RefusedResources().join(", ").toStdString();
    EXPECT_NE(w->WebBrowser1()->toPlainText().toStdString().find(c.text), std::string::npos);
    if (!shot.isEmpty()) {
      const QString name = QString::fromStdString(modTools::GetBaseName(c.file));
      EXPECT_TRUE(widgets::SaveScreenshot(w, &c == cases ? shot : QString(shot).replace(".png", "-" + name + ".png")));
    }
    Close(w);
  }
}

TEST_F(ViewerTest, AttachmentNamesReadAsTheyAreAndAnAttachedMessageOpensHere) {
  ui::windowHooks().mail.openEmlFile = [](const std::string& path) { ui::DoOpenEML(path); };
  ui::frmMail* w = ui::DoOpenEML(kMail + "attached-message-and-names.eml");
  ASSERT_NE(w, nullptr);
  // append, not "+" on the temporary: g++ 12 warns wrongly (array-bounds) about the latter.
  const std::vector<std::string> names = {"forwarded message.eml", std::string(196, 'A').append(".txt"), "photogpj.exe",
                                          "part6.txt", "part7.dat"};
  EXPECT_EQ(RowTexts(*w, false), names);
  EXPECT_EQ(RowTexts(*w, true), (std::vector<std::string>{"caution", "caution", "banned", "caution", "caution"}));
  EXPECT_EQ(w->lslFiles()->view()->textElideMode(), Qt::ElideMiddle);  // a long name shows its extension
  if (const QString shot = widgets::ScreenshotRequest(); !shot.isEmpty()) {
    w->resize(900, 500);
    Settle(*w);
    EXPECT_TRUE(widgets::SaveScreenshot(w, QString(shot).replace(".png", "-attachments.png")));
  }

  // Saved under the names shown.
  const std::string folder = dir_.path() + "/saved";
  std::filesystem::create_directories(folder);
  const int32_t yes = int32_t(MsgResult::Yes);
  scriptedDialogs()->answers = {yes, yes, yes, yes, yes};  // one question for each type not approved
  scriptedDialogs()->paths = {folder};
  w->lslFiles()->AttachmentsSaveAll();
  for (const std::string& name : names) EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;

  // The attached message: the question about a type not yet approved, then a message window.
  scriptedDialogs()->requests.clear();
  scriptedDialogs()->answers = {1};  // "Open anyway"
  w->lslFiles()->lstFiles.SelectOnly(1);
  w->lslFiles()->AttachmentsOpen();
  ASSERT_EQ(scriptedDialogs()->requests.size(), 1u);
  EXPECT_EQ(scriptedDialogs()->requests[0].text,
            "You have not approved 'eml' files as being safe. What do you want to do?");
  EXPECT_TRUE(recordingShell()->requests.empty());
  ui::frmMail* inner = nullptr;
  for (ui::frmMail* o : ui::frmMail::OpenWindows())
    if (o != w) inner = o;
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->txtSubject()->text().toStdString(), "Budget meeting moved");
  EXPECT_FALSE(std::filesystem::exists(gDataPath + "Temp/forwarded message.eml"));
  Close(inner);
  Close(w);
  ui::windowHooks().mail.openEmlFile = nullptr;
}

}  // namespace
}  // namespace vt::test
