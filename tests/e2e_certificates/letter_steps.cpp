/*
 * Drives the letter window with simulated keys and clicks, from the New menu action to the window
 * closing after Send, and hands back the key by which the caller finds the queued letter.
 */
#include "tests/e2e_certificates/letter_steps.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTextEdit>
#include <thread>

#include "platform/widgets/picture_button.h"
#include "records/globals.h"
#include "tests/support/window_waits.h"
#include "ui/composer/frm_letter.h"
#include "ui/frame/frm_main.h"

namespace vt::test {

// A failed ASSERT returns from this function only, so the caller must check HasFatalFailure()
// before using key, which may still be unset.
void WriteAndSendSealedLetter(ui::frmMain& window, const std::string& to, const std::string& subject,
                              const std::string& text, std::string& key) {
  QAction* mnuNew = window.findChild<QAction*>("mnuMessagesNew");
  ASSERT_NE(mnuNew, nullptr);
  mnuNew->trigger();
  // Exactly one window may be open, since the next line takes the first in the list.
  ASSERT_EQ(ui::LetterWindows().size(), 1u);
  ui::frmLetter* letter = ui::LetterWindows()[0];
  QTest::keyClicks(letter->txtTo(), QString::fromStdString(to));
  QTest::keyClicks(letter->txtSubject(), QString::fromStdString(subject));
  QTest::keyClicks(letter->txtBody(), QString::fromStdString(text));
  QTest::mouseClick(letter->button("JBEncrypt"), Qt::LeftButton);
  QTest::mouseClick(letter->button("JBSigned"), Qt::LeftButton);
  EXPECT_TRUE(letter->OptionChecked(ui::frmLetter::Encrypt));
  EXPECT_TRUE(letter->OptionChecked(ui::frmLetter::Sign));
  // Read before Send, because the window is expected to close and letter must not be used
  // afterwards.
  key = letter->LetterItem->LetterFile;
  QTest::mouseClick(letter->button("JBSend"), Qt::LeftButton);
  ASSERT_TRUE(ServeUntil([] { return ui::LetterWindows().empty(); })) << "the letter window did not close after Send";
}

}  // namespace vt::test
