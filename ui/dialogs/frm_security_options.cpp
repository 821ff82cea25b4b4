/*
 * Offers four security levels as radio buttons, all built from one table. The constructor stacks
 * the rows by measured text height, adds a note on the types that are banned at every level,
 * places the buttons and checks the option that matches gSecurityLevel. Save writes the checked
 * level back to that global. The Save and Cancel handlers also leave 1 or 0 in TheMode before they
 * close the dialog.
 */
#include "ui/dialogs/frm_security_options.h"

#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <algorithm>
#include <string>
#include <vector>

#include "base/globals.h"
#include "core/help.h"
#include "core/prefs.h"
#include "core/safe_extensions.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "ui/dialogs/dialog_controls.h"

namespace vt::ui {

namespace {

// One row of the frame. The level (1 to 4) is the value stored in gSecurityLevel and also picks
// the slot in options_, so the order of the table affects only the order on screen.
struct LevelText {
  int level;
  const char* name;
  const char* icon;
  const char* caption;
  const char* description;
};

// From the top of the frame down: High, Normal, Low, No security.
constexpr LevelText kLevels[] = {
    {4, "Option4", "securityhigh", "High Security",
     "Emails received from unknown contacts are placed in the quarantine. Emails containing banned attachment "
     "types are also placed in the quarantine. This will protect you from viruses, and will prevent nearly all spam "
     "from reaching your inbox, but it will also quarantine valid emails received from anyone you haven't added to "
     "your list of contacts."},
    {3, "Option3", "securitynormal", "Normal Security",
     "Emails received from unknown contacts are scanned for spam content. If any is found, the email is placed in "
     "the quarantine. Otherwise, emails from unknown contacts are placed in the Trash. All emails containing banned "
     "attachment types are also placed in the quarantine. This will prevent most, but not all spam from reaching "
     "your inbox, as well as protecting you from viruses."},
    {2, "Option2", "securitylow", "Low Security",
     "Only emails containing banned attachment types are placed in the quarantine. All other emails are placed in "
     "your inbox. This will not prevent spam from reaching your inbox, but will protect you from viruses."},
    {1, "Option1", "securitynone", "No Security",
     "All received emails are placed in your inbox. Nothing is quarantined for any reason."},
};

// Twips, unlike the running y below, which is in pixels; each of these goes through twips() before
// it is added to y.
constexpr int kWidth = 7200, kMargin = 120, kIcon = 480, kCaption = 300, kDescription = 840, kGap = 120;

}  // namespace

frmSpamText::frmSpamText(QWidget* owner) : QDialog(owner) {
  setObjectName("frmSpamText");
  setWindowTitle("Security Options");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);

  auto* frame = new QGroupBox("Security Level", this);
  frame->setObjectName("Frame1");
  QFont bold = font();
  bold.setBold(true);
  // Child widgets inherit this bold font, so the descriptions need a font of their own.
  frame->setFont(bold);
  QFont plain = font();
  // Setting bold to false explicitly matters: a font that leaves the weight unset would take the
  // frame's bold.
  plain.setBold(false);

  // Each description is as tall as its text needs at the window's width (fonts differ).
  const int frameWidth = kWidth - 2 * kMargin;
  int y = twips(330);  // below the frame's caption, in pixels
  for (const LevelText& l : kLevels) {
    auto* icon = new QLabel(frame);
    icon->setPixmap(widgets::IconByName(l.icon).pixmap(twips(kIcon - 60), twips(kIcon - 60)));
    icon->setGeometry(twips(120), y, twips(kIcon), twips(kIcon));
    auto* option = new QRadioButton(l.caption, frame);
    option->setObjectName(l.name);
    option->setFont(bold);
    option->setGeometry(twips(120 + kIcon + 120), y, twips(frameWidth - kIcon - 360), twips(kCaption));
    auto* description = new QLabel(l.description, frame);
    description->setObjectName(QString("Label") + QString::number(l.level));
    description->setFont(plain);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The text starts at 120 + 480 + 120 + 270 = 990 and is 6960 - 480 - 630 = 5850 wide, so it
    // ends at 6840, 120 short of the frame's edge. The option above it ends at the same place.
    const int textWidth = twips(frameWidth - kIcon - 630);
    // The floor is 840 / 2 = 420 twips. Even the shortest row then advances by about 300 + 420 +
    // 120 = 840, which clears the 480 high icon.
    const int textHeight = std::max(twips(kDescription) / 2, description->heightForWidth(textWidth));
    description->setGeometry(twips(120 + kIcon + 120 + 270), y + twips(kCaption), textWidth, textHeight);
    // Level 4 goes into slot 3 and level 1 into slot 0, although the rows are made from 4 down to
    // 1.
    options_[static_cast<std::size_t>(l.level - 1)] = option;
    y += twips(kCaption) + textHeight + twips(kGap);
  }
  // Only now is the height known; the gap added after the last row serves as the frame's bottom
  // margin.
  frame->setGeometry(twips(kMargin), twips(kMargin), twips(frameWidth), y);

  // The types that are held whatever the banned list says.
  std::vector<std::string> runnable(kRunnableExtensions.begin(), kRunnableExtensions.end());
  // The note is built from kRunnableExtensions itself, so a change to that list shows up here
  // without editing any text.
  auto* always = new QLabel(QString::fromStdString(kAlwaysBannedText + SafeExtensionsText(runnable) + "."), this);
  always->setObjectName("lblRunnable");
  always->setWordWrap(true);
  always->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Here y is the finished frame's height, so this is one gap below its bottom edge.
  const int alwaysTop = twips(kMargin) + y + twips(kGap);
  const int alwaysHeight = always->heightForWidth(twips(frameWidth));
  always->setGeometry(twips(kMargin), alwaysTop, twips(frameWidth), alwaysHeight);

  const int top = alwaysTop + alwaysHeight + twips(kMargin);
  help_ = new widgets::PictureButton("Help", this);
  help_->setObjectName("cmdHelp");
  save_ = new widgets::PictureButton("Save", this);
  save_->setObjectName("JeweledButton1");
  save_->setDefault(true);
  cancel_ = new widgets::PictureButton("Cancel", this);
  cancel_->setObjectName("JeweledButton2");
  PlaceHelpCancelSave(this, kWidth, top, help_, cancel_, save_);

  connect(save_, &QPushButton::clicked, this, [this] { JeweledButton1_Click(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { JeweledButton2_Click(); });
  connect(help_, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });

  // Load: the option of the current level; any other value selects none.
  for (QRadioButton* o : options_) o->setAutoExclusive(false), o->setChecked(false), o->setAutoExclusive(true);
  // The range test keeps Option() within the four slots. With a level of 0 or 5 the dialog opens
  // with nothing selected.
  if (gSecurityLevel >= 1 && gSecurityLevel <= 4) Option(gSecurityLevel)->setChecked(true);
}

void frmSpamText::JeweledButton1_Click() {
  // Exclusivity allows at most one match. With none checked the loop assigns nothing, so Save
  // keeps the level that was there before.
  for (int level = 1; level <= 4; ++level) {
    if (Option(level)->isChecked()) gSecurityLevel = static_cast<int16_t>(level);
  }
  TheMode = 1;
  accept();
}

// Leaves gSecurityLevel alone, since the radio buttons are copied to it only on Save.
void frmSpamText::JeweledButton2_Click() {
  TheMode = 0;
  reject();
}

void frmSpamText::cmdHelp_Click() { modTools::ShowHelpTopic("security.htm"); }

// Uses the same ExecWhenReady as DoExtensions, so the gReady condition described there applies
// here too.
void DoSecurityOptions(QWidget* owner) { ExecWhenReady<frmSpamText>(owner); }

}  // namespace vt::ui
