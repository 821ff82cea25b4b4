// Names and addresses that came with mail, where Qt would guess whether a text is markup:
// the tool tips of the preview's sender, the message window's signer row and the contacts
// list, and every label of the main and message windows, show them as written. "<b>bold</b>"
// reads as such, and tables nested thousands deep neither hold the window in the text layout
// nor end the program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QTextDocument>
#include <string>
#include <vector>

#include "platform/widgets/list_view.h"
#include "platform/widgets/status_bar.h"
#include "tests/viewer/viewer_fixture.h"
#include "ui/contacts/contacts_pane.h"
#include "ui/preview/preview_pane.h"

namespace vt::test {
namespace {

// What a label shows: its text, or the text of the page Qt makes of it where it reads the
// text as markup.
std::string Shown(const QLabel* label) {
  const bool markup = label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
  if (!markup) return label->text().toStdString();
  QTextDocument page;
  page.setHtml(label->text());
  return page.toPlainText().toStdString();
}

// The tool tip the widget shows as the mouse rests at `at`, as it reads; "" when none shows.
std::string Hover(QWidget* widget, QPoint at) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel")) delete w;  // no tip left from before
  QHelpEvent e(QEvent::ToolTip, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &e);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) return Shown(static_cast<QLabel*>(w));
  return "";
}

// The labels of the window that show a part of the text (its start) otherwise than as written:
// their names, with what they show.
std::vector<std::string> LabelsReadingMarkup(QWidget* window, const std::string& text) {
  std::vector<std::string> out;
  for (const QLabel* l : window->findChildren<QLabel*>())
    if (l->text().contains(QString::fromStdString(text.substr(0, 10))) && Shown(l) != l->text().toStdString())
      out.push_back(l->objectName().toStdString() + ": " + Shown(l).substr(0, 60));
  return out;
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class HostileTextsTest : public ViewerTest {};

TEST_F(HostileTextsTest, NamesAndAddressesFromMailShowAsWritten) {
  main_->resize(1200, 800);
  main_->show();
  const std::string signer = "signer@evil.test";
  // Each hostile text is a mail's subject and sender's display name, and the quoted local part
  // of a contact's address; the tables nest deeper than the text layout survives.
  const std::string texts[] = {"<b>bold</b> &lt;x&gt;", Repeat("<table><tr><td>", 3000) + "deep"};
  int n = 0;
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 40));
    const std::string key = "H" + std::to_string(++n), from = "s" + std::to_string(n) + "@x.test";
    const std::string email = "\"" + text + "\"@b.test";
    AddContact("C" + key, "A1", "Hostile " + std::to_string(n), email, "F1");
    // A mail signed by another than its sender, as the receive stores it.
    MailMessage m;
    m.SetFromDisplayName(text);
    m.SetFromEmailAddress(from);
    m.SetSubjectText(text);
    m.AddToRecipient("", "me@a.test");
    m.SetBodyText("body");
    m.SetHeaderField(kSignerAddressField, signer);
    auto mail = AddMail(key, m);
    mail->MailFromName = text;
    mail->SetMailName(text);
    mail->MailSigned = 1;
    mail->MailSignedValid = 1;
    const std::string onBehalf = "Signed by " + signer + " on behalf of " + text + " <" + from + ">";

    SelectFolder("F1");
    ui::PreviewPane& pane = *main_->previewPane();
    pane.tmrPreview().stop();
    frmMain().messageList.rows.SelectOnly(frmMain().messageList.rows.IndexOf(mail->MailFile));
    pane.tmrPreviewTimer();
    main_->contactsPane()->Redraw();
    widgets::ListViewWidget* contacts = main_->contactsPane()->list();
    const int32_t row = frmMain().contactList.rows.IndexOf("C" + key);
    ASSERT_GE(row, 1);
    const QPoint onRow = contacts->visualRect(contacts->model()->index(row - 1, 0)).center();
    QLabel* sender = pane.fmePreviewName();
    EXPECT_EQ(Hover(sender, sender->rect().center()), onBehalf) << "the preview's sender";
    EXPECT_EQ(Hover(contacts->viewport(), onRow), email) << "the contacts list";
    EXPECT_EQ(LabelsReadingMarkup(main_.get(), text), std::vector<std::string>{});

    ui::frmMail* w = Open(mail);
    ASSERT_NE(w, nullptr);
    w->tmrStatusTimer();
    QLabel* sign = w->findChild<widgets::StatusBarWidget*>()->PanelLabel("sign");
    ASSERT_NE(sign, nullptr);
    EXPECT_EQ(Hover(sign->parentWidget(), QPoint(2, 2)), onBehalf) << "the message window's signer row";
    EXPECT_EQ(LabelsReadingMarkup(w, text), std::vector<std::string>{});
    Close(w);
  }
}

}  // namespace
}  // namespace vt::test
