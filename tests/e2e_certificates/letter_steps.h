// The letter window's part of the end-to-end test: opening, typing, marking and sending.
#pragma once
#include <string>

namespace vt::ui {
class frmMain;
}

namespace vt::test {

// Messages > New..., the address, subject and text typed, the Encrypt and Sign buttons
// pressed, Send; key is the letter's file name. Fails the test (gtest) on the way.
void WriteAndSendSealedLetter(ui::frmMain& window, const std::string& to, const std::string& subject,
                              const std::string& text, std::string& key);

}  // namespace vt::test
