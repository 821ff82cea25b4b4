#include "ui/preview/preview_pane.h"

#include <QAction>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <algorithm>

#include "base/atomic_write.h"
#include "base/dates.h"
#include "base/file_system.h"
#include "base/globals.h"
#include "base/keys.h"
#include "base/text.h"
#include "core/attachments.h"
#include "core/html_safety.h"
#include "core/html_text.h"
#include "core/mail_page.h"
#include "models/main_window.h"
#include "pipeline/autoletters.h"
#include "platform/mail/mailman.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/busy_pointer.h"
#include "platform/widgets/html_view.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/plain_text.h"
#include "platform/widgets/twips.h"
#include "records/globals.h"
#include "ui/preview/attachment_list.h"

namespace vt::ui {

namespace {

constexpr int32_t kLabelHeight = 195;
constexpr int32_t kGap = 75;
enum Label { SubjectLabel, Subject, SentLabel, Sent, NameLabel, Name, ReceivedLabel, Received };

}  // namespace

std::string SizeText(const std::string& text, int32_t width,
                     const std::function<int32_t(const std::string&)>& measure) {
  if (measure(text) <= width) return text;
  // Start offsets of the characters of the built text.
  std::vector<std::size_t> starts;
  std::string built;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = std::min(Utf8CharLength(static_cast<unsigned char>(text[i])), text.size() - i);
    starts.push_back(built.size());
    built.append(text, i, n);
    i += n;
    if (measure(built) > width) {
      if (starts.size() < 4) return built;
      built.resize(starts[starts.size() - 4]);
      return built + "...";
    }
  }
  return built;
}

PreviewPane::PreviewPane(MainWindow& models, QWidget* host) : QObject(host), models_(models) {
  fmePreview_ = new QFrame(host);
  fmePreview_->setObjectName("fmePreview");
  fmePreview_->setFrameShape(QFrame::StyledPanel);
  fmePreview_->installEventFilter(this);
  static const char* const kCaptions[8] = {"Subject:", "", "Sent:", "", "", "", "", ""};
  static const int32_t kLeft[8] = {120, 0, 0, 0, 120, 0, 0, 0};
  static const int32_t kTop[8] = {150, 150, 150, 150, 360, 360, 360, 360};
  static const int32_t kWidth[8] = {735, 2000, 915, 1500, 735, 2000, 915, 1500};
  QFont bold = fmePreview_->font();
  bold.setBold(true);
  for (int k = 0; k < 8; ++k) {
    labels_[k] = new QLabel(QString::fromUtf8(kCaptions[k]), fmePreview_);
    labels_[k]->setTextFormat(Qt::PlainText);  // texts from mail are never markup
    left_[k] = kLeft[k];
    top_[k] = kTop[k];
    width_[k] = kWidth[k];
    if (k % 2 == 0) labels_[k]->setFont(bold);
    if (k == SentLabel || k == ReceivedLabel) labels_[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A right-to-left subject or name still starts beside its caption.
    if (k == Subject || k == Name) labels_[k]->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
    labels_[k]->setGeometry(twips(left_[k]), twips(top_[k]), twips(width_[k]), twips(kLabelHeight));
    labels_[k]->hide();
  }

  WebBrowser1_ = new widgets::HtmlView(host);
  WebBrowser1_->setObjectName("WebBrowser1");
  WebBrowser1_->setReadOnly(true);
  WebBrowser1_->SetLoadAway(true);  // a large mail is read and parsed away from the window's thread
  connect(WebBrowser1_, &widgets::HtmlView::DocumentComplete, this, [this](const QString&) { mPreviewLoaded = 1; });
  WebBrowser1_->onLink = [this](const std::string& url) { OnLink(url); };

  files_ = new AttachmentList(models_, host);

  mnuEditCopy_ = new QAction("&Copy", this);
  mnuEditCopy_->setObjectName("mnuEditCopy");
  mnuEditCopy_->setShortcut(QKeySequence::Copy);
  connect(mnuEditCopy_, &QAction::triggered, this, [this] { EditCopy(); });

  tmrPreview_.setInterval(500);
  connect(&tmrPreview_, &QTimer::timeout, this, [this] { tmrPreviewTimer(); });
  tmrPreview_.start();
}

PreviewPane::~PreviewPane() = default;

void PreviewPane::Place(const QRect& heading, bool headingVisible, const QRect& body, const QRect& files) {
  fmePreview_->setGeometry(heading);
  fmePreview_->setVisible(headingVisible);
  WebBrowser1_->setGeometry(body);
  files_->view()->setGeometry(files);
  PreviewDrawHeading();
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
  if (watched == fmePreview_ && event->type() == QEvent::Resize && headingShown_) PreviewDrawHeading();
  return QObject::eventFilter(watched, event);
}

void PreviewPane::tmrPreviewTimer() {
  if (gReady != 1) return;
  PreviewDraw();
}

void PreviewPane::HideFiles() {
  if (files_->Visible()) {
    files_->SetVisible(false);
    if (DoResize) DoResize();
  }
}

void PreviewPane::Navigate(const std::string& path, const std::vector<std::string>& allowed) {
  mPreviewLoaded = 0;
  showsEmptyPage_ = false;
  path_ = path;
  WebBrowser1_->SetAllowedFiles(allowed);
  WebBrowser1_->Navigate(path);
}

void PreviewPane::PreviewDraw() {
  if (models_.mnuViewNotebookChecked) return;
  widgets::BusyPointer busy;
  controls::ListView& list = models_.messageList.rows;
  const int32_t row = list.FirstSelected();
  if (row == -1) {
    labels_[Subject]->clear();
    labels_[Name]->clear();
    HideFiles();
    PreviewClear();
    models_.preview.key.clear();
    PreviewHideHeading();
    models_.preview.linksBlocked = 0;
    models_.preview.virus = 0;
    return;
  }
  const controls::ListItem* item = list.Item(row);
  const std::string key = item->Key;
  const std::string tag = item->Tag;
  if (key == models_.preview.key) return;
  // Set before anything is loaded: a message that fails to draw is not tried again until
  // the selection changes or a redraw is forced.
  models_.preview.key = key;
  onBehalf_.clear();
  if (tag == "Mail" || tag == "Letter") PreviewDrawHeading();

  std::optional<MailBundle> bundle;
  if (modTools::FileExists(gDataPath + key) == 1) {
    MailMan2 mailman;
    bundle = mailman.LoadBundleFile(gDataPath + key);
  }
  if (!bundle || bundle->ItemCount() < 1) {
    HideFiles();
    PreviewClear();
    models_.preview.linksBlocked = 0;
    models_.preview.virus = 0;
    return;
  }
  const MailMessage message = bundle->MessageAt(0);
  WebBrowser1_->show();

  // The body file: a fresh name at every draw; earlier files of the same kind go first.
  std::string text, path;
  if (!message.HtmlBodyText().empty()) {
    modTools::DeleteFiles(gDataPath + "Temp/preview*.html");
    path = gDataPath + "Temp/preview" + modApplication::NewKey() + ".html";
    text = message.HtmlBodyText();
  } else {
    modTools::DeleteFiles(gDataPath + "Temp/preview*.htm");
    path = gDataPath + "Temp/preview" + modApplication::NewKey() + ".htm";
    text = modText::TextToHTML(message.BodyText());
  }

  // The safety step. A received mail: everything active removed, and the web links of a
  // sender who is no contact of the mailbox blocked unless the folder allows links. An own
  // letter is cleaned too (it may quote received HTML) but keeps its links.
  // Only the files the program wrote for this message are loaded; any other picture (remote,
  // missing, not written) shows its alt text in a small frame, never a broken picture.
  std::vector<std::string> allowed;
  std::function<std::string(const std::string&)> makeSafe;
  std::shared_ptr<clsMail> mail = gMails.mItems.Item(key);
  if (mail) {
    // A mail signed on behalf of the sender it shows names its signer in the heading.
    onBehalf_ = DropDirectionMarks(modApplication::SignedOnBehalfBy(*mail, message));
    onBehalfKey_ = key;
    if (!onBehalf_.empty()) PreviewDrawHeading();
    allowed = modApplication::MailPictureFiles(*mail);
    const int16_t block = modApplication::MailLinksBlocked(*mail);
    makeSafe = [block, shown = modApplication::PicturesShown(allowed)](const std::string& page) {
      return modApplication::MakeSafeHTML(page, block, shown);
    };
    models_.preview.linksBlocked = block;
  } else {
    if (std::shared_ptr<clsLetter> letter = gLetters.mItems.Item(key)) {
      for (const auto& f : letter->LetterAttachments.All())
        if (f && IsOwnAttachmentPath(f->filePath)) allowed.push_back(f->filePath);
    }
    SanitizeOptions options;
    options.pictureShown = modApplication::PicturesShown(allowed);
    makeSafe = [options](const std::string& page) { return SanitizeHtml(page, options); };
    models_.preview.linksBlocked = 0;
    models_.preview.virus = 0;
  }
  // The safety step and the file are plain data work: for a large page they are done with
  // the rest of its preparation, away from the window's thread.
  mPreviewLoaded = 0;
  showsEmptyPage_ = false;
  path_ = path;
  WebBrowser1_->SetAllowedFiles(allowed);
  const std::size_t size = text.size();
  WebBrowser1_->NavigateAfter(path, size, [text = std::move(text), makeSafe, path] {
    return modTools::WriteFile(makeSafe(text), path);
  });

  // The attachment list.
  if (message.AttachmentCount() < 1) {
    HideFiles();
    files_->Clear();
  } else {
    files_->Fill(message);
    if (!files_->Visible()) {
      files_->SetVisible(true);
      if (DoResize) DoResize();
    }
  }

  // Read marking and the read receipt.
  if (tag == "Mail" && mail) {
    if (mail->MailRead != 1) {
      mail->MailRead = 1;
      const int32_t at = list.IndexOf(key);
      if (controls::ListItem* r = list.Item(at)) {
        r->Bold = false;
        list.Touch(at);
      }
    }
    if (mail->MailReceipt == 1) {
      OutboxSendReceipt(*mail, 0);
      mail->MailReceipt = 0;
    }
  }
  models_.preview.virus = tag == "Mail" && mail && mail->MailSpamLevel == 2 ? 1 : 0;
}

void PreviewPane::PreviewClear() {
  // The key alone cannot tell: it is emptied also to make the next tick draw again.
  if (showsEmptyPage_) return;
  WebBrowser1_->show();
  modTools::DeleteFiles(gDataPath + "Temp/preview*.htm");
  const std::string path = gDataPath + "Temp/preview" + modApplication::NewKey() + ".htm";
  if (!modTools::WriteFile(modText::TextToHTML(""), path)) return;
  Navigate(path, {});
  showsEmptyPage_ = true;
}

int32_t PreviewPane::HeadingWidth() const { return pixelsToTwips(fmePreview_->width()); }

void PreviewPane::PreviewDrawHeading() {
  const controls::ListView& list = models_.messageList.rows;
  const int32_t row = list.FirstSelected();
  if (row == -1) {
    PreviewHideHeading();
    return;
  }
  const controls::ListItem* item = list.Item(row);
  if (item->Tag == "Mail") {
    labels_[SentLabel]->setText("Sent:");
    labels_[ReceivedLabel]->setText("Received:");
    if (auto mail = gMails.mItems.Item(item->Key)) {
      labels_[Sent]->setText(QString::fromStdString(modApplication::DateAtTime(mail->MailDateSent)));
      labels_[Received]->setText(QString::fromStdString(modApplication::DateAtTime(mail->MailDateReceived)));
    }
  } else if (item->Tag == "Letter") {
    labels_[SentLabel]->setText("Sent:");
    labels_[ReceivedLabel]->setText("Saved:");
    if (auto letter = gLetters.mItems.Item(item->Key)) {
      labels_[Sent]->setText(QString::fromStdString(
          letter->LetterResult != 0 ? modApplication::DateAtTime(letter->LetterDateSent) : "Not sent"));
      labels_[Received]->setText(QString::fromStdString(modApplication::DateAtTime(letter->LetterDate)));
    }
  }
  const std::string subject = TrimWhite(item->ColumnText(4));
  const bool onBehalf = !onBehalf_.empty() && item->Key == onBehalfKey_;
  const std::string sender = item->ColumnText(5);
  const std::string name = onBehalf ? onBehalf_ + " on behalf of " + sender : sender;
  // Whole in the tool tip, with the sender's address, when the heading has no room for it.
  std::string whole;
  if (onBehalf) {
    if (auto mail = gMails.mItems.Item(item->Key)) {
      const std::string& from = mail->MailFromEmail.str();
      const std::string& fromName = mail->MailFromName.str();
      whole = modApplication::SignedOnBehalfText(onBehalf_,
                                                 DropDirectionMarks(fromName.empty() ? from
                                                                                     : fromName + " <" + from + ">"));
    }
  }
  labels_[Name]->setToolTip(widgets::PlainTip(whole));
  labels_[NameLabel]->setText(item->Tag == "Letter" ? "To: " : "From: ");

  // Positions, in twips. The caption labels are at least as wide as given below, so that
  // short captions still start their texts at one place; they grow where this system's bold
  // font needs more for their texts, and each pair shares one width so the texts align.
  auto captionWidth = [this](int a, int b, int32_t design) {
    int32_t w = design;
    for (int k : {a, b}) {
      const QFontMetrics bfm(labels_[k]->font());
      w = std::max(w, pixelsToTwips(bfm.horizontalAdvance(labels_[k]->text()) + 2));
    }
    width_[a] = width_[b] = w;
  };
  captionWidth(SubjectLabel, NameLabel, 735);
  captionWidth(SentLabel, ReceivedLabel, 915);
  left_[Subject] = left_[SubjectLabel] + width_[SubjectLabel] + kGap;
  left_[Name] = left_[NameLabel] + width_[NameLabel] + kGap;
  const QFontMetrics fm(labels_[Subject]->font());
  auto measure = [&fm](const std::string& s) { return pixelsToTwips(fm.horizontalAdvance(QString::fromStdString(s))); };
  const int32_t w = std::max(measure(labels_[Sent]->text().toStdString()),
                             measure(labels_[Received]->text().toStdString())) +
                    kGap;
  width_[Sent] = width_[Received] = w;
  left_[Sent] = left_[Received] = HeadingWidth() - kGap - w;
  left_[SentLabel] = left_[Sent] - kGap - width_[SentLabel];
  left_[ReceivedLabel] = left_[Received] - kGap - width_[ReceivedLabel];
  const int32_t subjectWidth = left_[SentLabel] - kGap - left_[Subject];
  width_[Subject] = subjectWidth > 100 ? subjectWidth : 100;
  const int32_t nameWidth = left_[ReceivedLabel] - kGap - left_[Name];
  width_[Name] = nameWidth > 100 ? nameWidth : 100;
  labels_[Subject]->setText(QString::fromStdString(SizeText(subject, width_[Subject], measure)));
  labels_[Name]->setText(QString::fromStdString(SizeText(name, width_[Name], measure)));
  for (int k = 0; k < 8; ++k) {
    labels_[k]->setGeometry(twips(left_[k]), twips(top_[k]), twips(width_[k]), twips(kLabelHeight));
    labels_[k]->show();
  }
  headingShown_ = true;
}

void PreviewPane::PreviewHideHeading() {
  for (QLabel* l : labels_) l->hide();
  headingShown_ = false;
}

void PreviewPane::EditCopy() {
  if (WebBrowser1_->isHidden()) return;
  WebBrowser1_->setFocus();
  WebBrowser1_->copy();
}

void PreviewPane::OnLink(const std::string& url) {
  if (mPreviewLoaded != 1) return;
  if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://") || StartsWithNoCase(url, "mailto:"))
    (void)shell().OpenUrl(url);
}

}  // namespace vt::ui
