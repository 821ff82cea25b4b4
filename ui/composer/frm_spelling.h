// The spelling dialog: shows the unknown words of one SpellSession one after the other
// with the dictionary's suggestions, and answers each with Ignore, Ignore All, Change,
// Change All or Add; Cancel ends the check and keeps what was changed so far.
#pragma once
#include <QDialog>
#include <functional>

#include "platform/spell/spell.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace vt::ui {

class frmSpelling : public QDialog {
  Q_OBJECT
 public:
  frmSpelling(spell::SpellSession& session, QWidget* owner);

  // Called with every word shown, so that the owner can mark it in its text.
  std::function<void(const spell::SpellSession&)> onWord;

  // Moves to the first unknown word; false when the text has none (nothing to show).
  bool Start();

  void cmdIgnoreClick();
  void cmdIgnoreAllClick();
  void cmdChangeClick();
  void cmdChangeAllClick();
  void cmdAddClick();

  QLineEdit* txtWord() const { return txtWord_; }
  QLineEdit* txtChange() const { return txtChange_; }
  QListWidget* lstSuggestions() const { return lstSuggestions_; }
  QPushButton* button(const char* name) const;

 private:
  // Shows the next unknown word, or closes the dialog when there is none.
  void ShowNext();
  void ShowWord();
  spell::SpellSession& session_;
  QLineEdit* txtWord_ = nullptr;
  QLineEdit* txtChange_ = nullptr;
  QListWidget* lstSuggestions_ = nullptr;
};

// The shared dictionary of the letter windows: the user's language (else en_US) and the
// words the user added, kept in the config folder's "words.txt".
spell::Dictionary& LetterDictionary();

}  // namespace vt::ui
