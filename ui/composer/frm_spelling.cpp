/*
 * Runs a modal dialog over a SpellSession held by reference, which must outlive it, and keeps one
 * dictionary for the letter windows. The constructor only builds the controls, so Start has to run
 * before the dialog is shown: it moves the session to a word and ShowWord fills the fields. Each
 * answer button then passes its decision to the session and calls ShowNext, which shows another
 * word or closes the dialog.
 */
#include "ui/composer/frm_spelling.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "base/paths.h"
#include "platform/widgets/twips.h"

namespace vt::ui {

namespace {
void Place(QWidget* w, int left, int top, int width, int height) {
  w->setGeometry(vt::twips(left), vt::twips(top), vt::twips(width), vt::twips(height));
}
}  // namespace

spell::Dictionary& LetterDictionary() {
  static spell::Dictionary dictionary;
  static bool personal = false;
  if (!personal) {
    // Set before the folder is tried, so the personal file is attached at most once per run; when
    // EnsureFolder fails, later calls do not try again.
    personal = true;
    const std::string folder = ConfigFolder();
    if (EnsureFolder(folder)) dictionary.SetPersonalFile(folder + "words.txt");
  }
  return dictionary;
}

frmSpelling::frmSpelling(spell::SpellSession& session, QWidget* owner) : QDialog(owner), session_(session) {
  setObjectName("frmSpelling");
  setWindowTitle("Spelling");
  setModal(true);
  setFixedSize(vt::twips(6600), vt::twips(3900));

  auto* lblWord = new QLabel("Not in dictionary:", this);
  Place(lblWord, 120, 120, 2000, 255);
  txtWord_ = new QLineEdit(this);
  txtWord_->setObjectName("txtWord");
  txtWord_->setReadOnly(true);
  Place(txtWord_, 120, 400, 4500, 315);
  auto* lblChange = new QLabel("Change to:", this);
  Place(lblChange, 120, 820, 2000, 255);
  txtChange_ = new QLineEdit(this);
  txtChange_->setObjectName("txtChange");
  Place(txtChange_, 120, 1100, 4500, 315);
  auto* lblSuggestions = new QLabel("Suggestions:", this);
  Place(lblSuggestions, 120, 1520, 2000, 255);
  lstSuggestions_ = new QListWidget(this);
  lstSuggestions_->setObjectName("lstSuggestions");
  Place(lstSuggestions_, 120, 1800, 4500, 1950);
  connect(lstSuggestions_, &QListWidget::currentTextChanged, this, [this](const QString& t) {
    // Clearing the list for the next word also reports a change, with empty text, which must not
    // wipe the replacement.
    if (!t.isEmpty()) txtChange_->setText(t);
  });
  // cmdChangeClick takes its word from txtChange_, not from the list, so this relies on the
  // handler above.
  connect(lstSuggestions_, &QListWidget::itemDoubleClicked, this, [this] { cmdChangeClick(); });

  struct Spec {
    const char* name;
    const char* caption;
    void (frmSpelling::*handler)();
  };
  const Spec buttons[] = {{"cmdIgnore", "Ignore", &frmSpelling::cmdIgnoreClick},
                          {"cmdIgnoreAll", "Ignore All", &frmSpelling::cmdIgnoreAllClick},
                          {"cmdChange", "Change", &frmSpelling::cmdChangeClick},
                          {"cmdChangeAll", "Change All", &frmSpelling::cmdChangeAllClick},
                          {"cmdAdd", "Add", &frmSpelling::cmdAddClick},
                          {"cmdCancel", "Cancel", nullptr}};
  int top = 400;
  for (const Spec& s : buttons) {
    auto* b = new QPushButton(s.caption, this);
    b->setObjectName(s.name);
    // Buttons in a QDialog are auto-default, so a focused one would take Enter; with this off,
    // Enter goes to cmdChange.
    b->setAutoDefault(false);
    Place(b, 4800, top, 1650, 375);
    top += 450;
    if (s.handler) {
      // Copied by value because the buttons array is gone once the constructor returns.
      auto handler = s.handler;
      connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    } else {
      connect(b, &QPushButton::clicked, this, &QDialog::reject);
    }
  }
  button("cmdChange")->setDefault(true);
}

QPushButton* frmSpelling::button(const char* name) const { return findChild<QPushButton*>(name); }

bool frmSpelling::Start() {
  if (!session_.Next()) return false;
  ShowWord();
  return true;
}

void frmSpelling::ShowWord() {
  txtWord_->setText(QString::fromStdString(session_.Word()));
  lstSuggestions_->clear();
  const std::vector<std::string> suggestions = session_.Suggestions();
  for (const std::string& s : suggestions) lstSuggestions_->addItem(QString::fromStdString(s));
  if (!suggestions.empty()) {
    lstSuggestions_->setCurrentRow(0);
    txtChange_->setText(QString::fromStdString(suggestions.front()));
  } else {
    // With no suggestion the word itself is offered, ready for correcting by hand.
    txtChange_->setText(QString::fromStdString(session_.Word()));
  }
  txtChange_->selectAll();
  // onWord is optional, and calling an empty std::function would throw.
  if (onWord) onWord(session_);
}

void frmSpelling::ShowNext() {
  if (session_.Next()) {
    ShowWord();
  } else {
    // Running out of words ends with Accepted, while Cancel ends with Rejected, so the caller can
    // tell them apart.
    accept();
  }
}

void frmSpelling::cmdIgnoreClick() {
  // The answer concerns the current word, so it must be given before ShowNext moves the session
  // on; the other handlers keep this order too.
  session_.Ignore();
  ShowNext();
}

void frmSpelling::cmdIgnoreAllClick() {
  session_.IgnoreAll();
  ShowNext();
}

void frmSpelling::cmdChangeClick() {
  session_.Change(txtChange_->text().toStdString());
  ShowNext();
}

void frmSpelling::cmdChangeAllClick() {
  session_.ChangeAll(txtChange_->text().toStdString());
  ShowNext();
}

void frmSpelling::cmdAddClick() {
  session_.Add();
  ShowNext();
}

}  // namespace vt::ui
