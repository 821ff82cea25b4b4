// The Qt dialog and shell services, answered the way a user would: a timer finds the
// modal window that the service opened, reads it and presses a button.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <string>

#include "platform/widgets/qt_dialogs.h"

using namespace vt;
using namespace vt::widgets;

namespace {
// Runs `act` on the first modal window that appears.
void WhenModal(std::function<void(QWidget*)> act) {
  // WhenModal has to be called before the dialog call, which blocks until the dialog closes. The
  // timer lives on the heap because it must outlast this function and fire inside the dialog's own
  // event loop. It ticks every 10 ms and does nothing until a modal window is there.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act]() {
    if (QWidget* w = QApplication::activeModalWidget()) {
      // Stopped before `act` runs, so that an event loop entered by `act` cannot fire it a second
      // time. The deletion is deferred because this code runs inside the timer's own signal.
      timer->stop();
      timer->deleteLater();
      act(w);
    }
  });
  timer->start(10);
}

// Values copied out of a box while it is open, so that the test can check them after the dialog
// call has returned.
struct SeenBox {
  QString title, text;
  QStringList buttons;
  QString defaultButton;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

SeenBox Read(QMessageBox* box) {
  SeenBox s;
  s.title = box->windowTitle();
  s.text = box->text();
  // The "&" that marks a keyboard shortcut is dropped: "&Yes" is compared as "Yes".
  for (QAbstractButton* b : box->buttons()) s.buttons << b->text().remove('&');
  // Button order differs between platforms, so the labels are sorted and expectations must list
  // them alphabetically: "No" before "Yes".
  s.buttons.sort();
  // A box without a default button leaves the string empty.
  if (box->defaultButton()) s.defaultButton = box->defaultButton()->text().remove('&');
  s.icon = box->icon();
  return s;
}
}  // namespace

TEST(QtDialogs, MessageBoxShowsTitleTextButtonsAndReturnsTheButtonPressed) {
  QtDialogs d;
  SeenBox seen;
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    // Read before the click, because the click ends the box.
    seen = Read(box);
    box->button(QMessageBox::No)->click();
  });
  MsgResult r = d.MsgBox("Delete the folder \"Work\"?", MsgButtons::YesNo, MsgIcon::Question, "Folder delete");
  EXPECT_EQ(r, MsgResult::No);
  EXPECT_EQ(seen.title, "Folder delete");
  EXPECT_EQ(seen.text, "Delete the folder \"Work\"?");
  EXPECT_EQ(seen.buttons, (QStringList{"No", "Yes"}));
  EXPECT_EQ(seen.icon, QMessageBox::Question);

  struct Case {
    MsgButtons buttons;
    QMessageBox::StandardButton press;
    MsgResult want;
    // How many buttons the box must hold, so an extra or missing one fails even when the pressed
    // one answers correctly.
    int count;
  } cases[] = {
      {MsgButtons::OK, QMessageBox::Ok, MsgResult::OK, 1},
      {MsgButtons::OKCancel, QMessageBox::Cancel, MsgResult::Cancel, 2},
      {MsgButtons::YesNoCancel, QMessageBox::Yes, MsgResult::Yes, 3},
      {MsgButtons::RetryCancel, QMessageBox::Retry, MsgResult::Retry, 2},
      {MsgButtons::AbortRetryIgnore, QMessageBox::Ignore, MsgResult::Ignore, 3},
  };
  for (const auto& c : cases) {
    int count = 0;
    // Armed again in each round, since one call serves a single window.
    WhenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      count = static_cast<int>(box->buttons().size());
      box->button(c.press)->click();
    });
    EXPECT_EQ(d.MsgBox("text", c.buttons, MsgIcon::Critical, "Error"), c.want);
    EXPECT_EQ(count, c.count);
  }

  // The preselected button: the first unless the caller names another.
  struct Preselect {
    MsgButtons buttons;
    MsgDefault place;
    const char* want;
  } preselects[] = {
      {MsgButtons::YesNo, MsgDefault::First, "Yes"},
      {MsgButtons::YesNo, MsgDefault::Second, "No"},
      {MsgButtons::YesNoCancel, MsgDefault::Third, "Cancel"},
      {MsgButtons::OK, MsgDefault::Second, "OK"},
  };
  for (const auto& p : preselects) {
    WhenModal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      ASSERT_NE(box, nullptr);
      seen = Read(box);
      // Pressing the preselected button itself closes the box whatever the case; the returned
      // result is not checked here.
      box->defaultButton()->click();
    });
    d.MsgBox("text", p.buttons, MsgIcon::Question, "Sure?", p.place);
    // A place beyond the last button falls back: OK alone with Second still preselects "OK".
    EXPECT_EQ(seen.defaultButton, p.want);
  }
}

// A question that names a subject from a mail (Delete, Move) shows it as written: tags read as
// such, and tables nested thousands deep are not laid out as tables.
TEST(QtDialogs, BoxesShowTextsFromMailAsWritten) {
  // 3,000 times the 15 characters of the three tags gives 45,000 characters of markup, with
  // nothing closed.
  std::string deep;
  for (int i = 0; i < 3000; ++i) deep += "<table><tr><td>";
  for (const std::string& subject : {std::string("<b>bold</b> &lt;x&gt;"), deep}) {
    const std::string text = subject + "\n\nDelete this mail?";
    for (bool choice : {false, true}) {
      QtDialogs d;
      QString shown;
      // Starts as a value other than the expected PlainText, so the check passes only if the box
      // was really read.
      Qt::TextFormat format = Qt::AutoText;
      WhenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        shown = box->text();
        format = box->textFormat();
        box->reject();
      });
      if (choice) {
        d.Choose("Delete", text, {"Delete", "Cancel"});
      } else {
        d.MsgBox(text, MsgButtons::YesNo, MsgIcon::Question, "Delete");
      }
      EXPECT_EQ(shown.toStdString(), text);
      // The text alone would compare equal even if the box rendered it as markup; the format is
      // what shows the tags as characters.
      EXPECT_EQ(format, Qt::PlainText);
    }
  }
}

TEST(QtDialogs, ChoiceReturnsTheIndexOrMinusOneWhenClosed) {
  QtDialogs d;
  SeenBox seen;
  WhenModal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    seen = Read(box);
    // These buttons carry the caller's own labels, so the one to press is found by its text and
    // not by a standard button code.
    for (QAbstractButton* b : box->buttons())
      if (b->text() == "Open anyway") b->click();
  });
  int r = d.Choose("Unsafe Attachment", "The file type is not approved.",
                   {"Approve and open", "Open anyway", "Cancel"});
  // The index counts from zero in the list passed in, where "Open anyway" is second, not in the
  // sorted labels checked below.
  EXPECT_EQ(r, 1);
  EXPECT_EQ(seen.title, "Unsafe Attachment");
  EXPECT_EQ(seen.buttons, (QStringList{"Approve and open", "Cancel", "Open anyway"}));

  WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  EXPECT_EQ(d.Choose("t", "x", {"A", "B"}), -1);
  // Escape presses "Cancel" when there is one.
  WhenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
  // Escape gives the position of "Cancel" in the list, here 2, while the closed box above, without
  // such a button, gave -1.
  EXPECT_EQ(d.Choose("t", "x", {"Approve and open", "Open anyway", "Cancel"}), 2);
}

TEST(QtDialogs, ColourDialogAnswersRgbOrMinusOne) {
  QtDialogs d;
  QColor initial;
  WhenModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QColorDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    initial = dlg->currentColor();
    dlg->setCurrentColor(QColor(255, 0, 0x10));
    dlg->accept();
  });
  // Red is the lowest byte and blue the third: 255 + 16 * 65536 = 1048831. The green passed in
  // reads the same in either byte order, so this result is what fixes the order.
  EXPECT_EQ(d.ChooseColour("Color", 0x00FF00), 255 + 65536 * 0x10);
  EXPECT_EQ(initial, QColor(0, 255, 0));
  WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
  // 0 is a valid colour, black, so a cancelled dialog needs a value outside the range.
  EXPECT_EQ(d.ChooseColour("Color", 0), -1);
}

TEST(QtDialogs, FileDialogsStartInTheHomeFolderOrTheLastFolderUsed) {
  QTemporaryDir home, elsewhere;
  ASSERT_TRUE(home.isValid() && elsewhere.isValid());
  // HOME belongs to the whole process, so the old value is kept and put back at the end for the
  // tests that follow.
  const QByteArray oldHome = qgetenv("HOME");
  qputenv("HOME", home.path().toUtf8());
  const QString picked = elsewhere.filePath("picked.txt");
  {
    QFile f(picked);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QtDialogs d;
  // Opened with no folder: the home folder, never the program's working folder.
  QString shown;
  WhenModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    shown = dlg->directory().absolutePath();
    dlg->selectFile(picked);
    // QFileDialog declares accept() protected; through the QDialog base it can be called, and
    // being virtual it still runs the file dialog's version.
    static_cast<QDialog*>(dlg)->accept();
  });
  EXPECT_EQ(d.OpenFileName("Open", "Text (*.txt)|*.txt", ""), picked.toStdString());
  EXPECT_EQ(shown, QDir(home.path()).absolutePath());
  // The next dialogs open where the last choice lay, a bare file name included.
  QString selected;
  WhenModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    shown = dlg->directory().absolutePath();
    selected = dlg->selectedFiles().value(0);
    dlg->reject();
  });
  EXPECT_EQ(d.SaveFileName("Save", "", "letter.eml"), "");
  EXPECT_EQ(shown, QDir(elsewhere.path()).absolutePath());
  EXPECT_EQ(QFileInfo(selected).fileName(), "letter.eml");
  WhenModal([&](QWidget* w) {
    auto* dlg = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(dlg, nullptr);
    shown = dlg->directory().absolutePath();
    dlg->reject();
  });
  // The cancelled save dialog before this has not changed the remembered folder.
  EXPECT_EQ(d.FolderName("Folder", ""), "");
  EXPECT_EQ(shown, QDir(elsewhere.path()).absolutePath());
  // A path with a folder is taken as given.
  EXPECT_EQ(FileDialogStart("/tmp/x.vbf"), "/tmp/x.vbf");
  qputenv("HOME", oldHome);
}

// A name typed without an extension takes the chosen filter's, as the saving commands only
// write a file whose extension they know (the proposed "Email" wrote nothing before).
TEST(QtDialogs, SaveDialogAddsTheChosenFiltersExtension) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const std::string filter = "Message (*.eml)|*.eml|XML File (*.xml)|*.xml|Text File (*.txt)|*.txt|All (*.*)|*.*";
  struct Case {
    int filter;  // index of the chosen filter
    const char* typed;
    const char* saved;
  } cases[] = {
      {0, "Email", "Email.eml"},   {2, "Email", "Email.txt"}, {1, "notes.txt", "notes.txt"},
      {0, "mail.eml", "mail.eml"}, {3, "plain", "plain"},
  };
  QtDialogs d;
  for (const auto& c : cases) {
    WhenModal([&](QWidget* w) {
      auto* dlg = qobject_cast<QFileDialog*>(w);
      ASSERT_NE(dlg, nullptr);
      // The dialog selects a filter by its text, so the index is first turned into the dialog's
      // own string.
      dlg->selectNameFilter(dlg->nameFilters().value(c.filter));
      // The name field is reached by the object name Qt gives it in its own widget dialog.
      auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setText(c.typed);  // as typed
      static_cast<QDialog*>(dlg)->accept();
    });
    const std::string saved = d.SaveFileName("Save Mail", filter, folder.filePath("Email").toStdString());
    // An extension already typed wins over the filter ("notes.txt" under XML stays), and "*.*" has
    // none to add, so "plain" stays bare.
    EXPECT_EQ(saved, folder.filePath(c.saved).toStdString()) << c.typed;
  }
}

TEST(QtDialogs, FileFilterTranslation) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"Text (*.txt)|*.txt|All (*.*)|*.*", "Text (*.txt);;All (*)"},
      {"JPEG File Interchange Format (*.jpg)|*.jpg|Graphics Interchange Format (*.gif)|*.gif|Bitmap (*.bmp)|*.bmp|",
       "JPEG File Interchange Format (*.jpg);;Graphics Interchange Format (*.gif);;Bitmap (*.bmp)"},
      {"Pictures|*.jpg;*.gif", "Pictures (*.jpg *.gif)"},
      {"Backup (*.zip)|*.vbf", "Backup (*.vbf)"},
      {"Odd", "Odd (*)"},
      {"", ""},
  };
  // Names and patterns alternate between bars. The pattern replaces one already in the name
  // ("*.zip" becomes "*.vbf"), semicolons become blanks, a closing bar adds no filter, and a name
  // without a pattern gets "*".
  for (const auto& c : cases) EXPECT_EQ(QtFileFilter(c.in), QString(c.out)) << c.in;
}

TEST(QtShell, HandsOnOnlyWebAndMailAddresses) {
  QtShell s;
  // "httpx" begins like an allowed scheme, so comparing only the first letters would let it
  // through.
  for (const char* u : {"javascript:alert(1)", "file:///etc/passwd", "blocked://example.com", "ftp://example.com", "",
                        "/bin/sh", "httpx://example.com"})
    EXPECT_FALSE(s.OpenUrl(u)) << u;
  EXPECT_FALSE(s.OpenFile("/no/such/file"));
  EXPECT_FALSE(s.OpenFile("/tmp"));  // a folder is not a file
  EXPECT_FALSE(s.StartDetached("", {}));
  EXPECT_FALSE(s.StartDetached("/no/such/program", {"a"}));
  // The argument would be a command if a shell read it; /bin/true ignores its arguments, so only
  // the start is checked.
  EXPECT_TRUE(s.StartDetached("/bin/true", {"; rm -rf /"}));
}
