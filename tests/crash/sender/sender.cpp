// The client with one letter sent, for the crash tests: starts as the client's main() does
// (on VELTRANE_DATA, beside the real transfer program), opens Messages > New..., types To,
// Subject and body, attaches <attachment> through the Attach button and the file dialog,
// clicks Send, and once the letter window has gone reports "sent <letter file>" on stdout.
// It then serves its events until it is killed; no timer of the client runs (no periodic
// save, no hand-off).
//
// usage: crash_letter_sender <attachment>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <cstdio>
#include <string>

#include "base/globals.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/picture_button.h"
#include "records/letter.h"
#include "tests/support/client_in_process.h"
#include "ui/composer/frm_letter.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: crash_letter_sender <attachment>\n");
    return 2;
  }
  QApplication app(argc, argv);
  vt::ScriptedDialogs boxes;  // every box answers at once
  vt::SetDialogs(&boxes);
  vt::test::ClientInProcess client;
  if (!client.Begin()) return 1;
  client.Finish();
  client->findChild<QAction*>("mnuMessagesNew")->trigger();
  if (vt::ui::LetterWindows().size() != 1) return 1;
  vt::ui::frmLetter* letter = vt::ui::LetterWindows()[0];
  QTest::keyClicks(letter->txtTo(), "bob@example.test");
  QTest::keyClicks(letter->txtSubject(), "Figures for the quarter");
  QTest::keyClicks(letter->txtBody(), "The figures are attached.");
  boxes.paths.push_back(argv[1]);
  QTest::mouseClick(letter->button("JBAttachment"), Qt::LeftButton);
  if (letter->lstFiles.count() != 1) return 1;
  const std::string file = letter->LetterItem->LetterFile;
  QTest::mouseClick(letter->button("JBSend"), Qt::LeftButton);
  while (!vt::ui::LetterWindows().empty()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  std::printf("sent %s\n", file.c_str());
  std::fflush(stdout);
  return app.exec();
}
