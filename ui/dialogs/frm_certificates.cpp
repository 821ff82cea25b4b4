/*
 * Shows the certificates of the user's or the system's store in a modeless window and lets the
 * user import, export, remove and view them. The selected tab decides which store is opened, and
 * ListStore turns its certificates into rows whose Tag is the thumbprint. Actions find their
 * certificate again by that thumbprint rather than by row position. Imports run away from the
 * window's thread and report back an error text, after which the open windows, kept in one shared
 * list, are filled again. Resizing goes through LayoutCertificates, which places the controls from
 * the window's current size.
 */
#include "ui/dialogs/frm_certificates.h"

#include <QAction>
#include <QFrame>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QTabBar>
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <unordered_set>
#include <vector>

#include "base/atomic_write.h"
#include "base/file_names.h"
#include "base/text.h"
#include "core/cert_lookup.h"
#include "core/help.h"
#include "platform/shell/dialogs.h"
#include "platform/widgets/icons.h"
#include "platform/widgets/list_view.h"
#include "platform/widgets/picture_button.h"
#include "platform/widgets/twips.h"
#include "records/globals.h"
#include "ui/dialogs/work_progress.h"

namespace vt::ui {

namespace {

// The last line of a store's error log: what the last failed step said.
std::string LastError(const CertStore& store) {
  // Trailing line ends are cut first, since the last line would otherwise be empty: "open
  // failed\r\nbad password\r\n" gives "bad password". A log of one line is returned whole.
  std::string log = store.ErrorLogText();
  while (!log.empty() && (log.back() == '\n' || log.back() == '\r')) log.pop_back();
  std::size_t nl = log.rfind('\n');
  return nl == std::string::npos ? log : log.substr(nl + 1);
}

// The open windows, so that a change made in one shows in all.
std::vector<frmCertificates*>& OpenWindows() {
  // The pointers do not own the windows. The constructor adds each window and the destructor takes
  // it out, so an entry is never left pointing to a destroyed window.
  static std::vector<frmCertificates*> windows;
  return windows;
}

// A PKCS #12 file by its extension, in any letter case.
bool IsPfxFile(const std::string& path) {
  const std::string ext = ToLowerAscii(modTools::GetExtension(modTools::GetFileName(path)));
  return ext == "pfx" || ext == "p12";
}

// Runs an import away from the window's thread (a progress window with Stop shows when it
// takes more than a moment): the work's error text, "" when it succeeded, even when the
// window closed as it ended; nothing when it was stopped first, having added nothing. The work owns what it touches
// (see RunAwayFromWindow).
std::optional<std::string> RunImport(QWidget* owner, const std::string& path,
                                     std::function<std::string(const ImportSteps&)> work) {
  return RunAwayFromWindow<std::string>(owner, "Importing...",
                                        "Importing the certificates of " + modTools::GetFileName(path) + "...",
                                        [work = std::move(work)](WorkProgress& progress) {
                                          ImportSteps steps;
                                          // The steps only point into the progress object, so they
                                          // are valid while the work runs and must not be kept
                                          // beyond it.
                                          steps.stop = &progress.stop;
                                          steps.gate = &progress;
                                          steps.progress = [&progress](int done, int total) {
                                            progress.total.store(total);
                                            progress.done.store(done);
                                          };
                                          return work(steps);
                                        });
}

// These sizes are in twips and must pass through twips() before they reach Qt, which counts in
// pixels.
constexpr int kMinWidth = 9500, kMinHeight = 5000, kButtonWidth = 1200, kButtonHeight = 375;

}  // namespace

frmCertificates::frmCertificates(QWidget* owner, QAction* menuItem) : QDialog(owner), menuItem_(menuItem) {
  setObjectName("frmCertificates");
  setWindowTitle("Certificates");
  // The window deletes itself when closed, so a pointer to it must not be used after that.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint |
                 Qt::WindowCloseButtonHint);

  images_.Add("valid", "verified");
  images_.Add("error", "error");
  images_.Add("key", "key");
  images_.Add("system", "system");
  images_.Add("user", "user");

  // Created before the tab bar and the list, because later siblings are stacked above earlier ones
  // and the frame has to lie behind both.
  tabBody_ = new QFrame(this);
  tabBody_->setObjectName("TabStrip1Body");
  tabBody_->setFrameShape(QFrame::StyledPanel);
  tabs_ = new QTabBar(this);
  tabs_->setObjectName("TabStrip1");
  tabs_->setDrawBase(false);
  int t = tabs_->addTab(widgets::ImageIcon(&images_, "user"), "Current User Certificates");
  // The tab data is what SelectedTabKey returns and the store choice compares, so a caption can
  // change without affecting it.
  tabs_->setTabData(t, QString("User"));
  t = tabs_->addTab(widgets::ImageIcon(&images_, "system"), "System Certificates");
  tabs_->setTabData(t, QString("System"));

  for (auto [text, width] :
       {std::pair<const char*, int>{"Key", 550}, {"Name", 1900}, {"Email", 2900}, {"Issued By", 5200}}) {
    controls::ColumnHeader h;
    h.Text = text;
    h.Width = width;
    list_.ColumnHeaders.push_back(h);
  }
  view_ = new widgets::ListViewWidget(&list_, &images_, this);
  view_->setObjectName("ListView1");
  view_->setSelectionMode(QAbstractItemView::SingleSelection);
  view_->setDragEnabled(false);
  view_->setAcceptDrops(false);
  // The columns must be in list_ before this call, as the view takes its columns from there.
  view_->SyncColumns();

  auto button = [this](const char* caption, const char* name) {
    auto* b = new widgets::PictureButton(caption, this);
    b->setObjectName(name);
    b->resize(twips(kButtonWidth), twips(kButtonHeight));
    return b;
  };
  help_ = button("Help", "cmdHelp");
  import_ = button("Import", "cmdImportOther");
  export_ = button("Export", "cmdExport");
  remove_ = button("Remove", "cmdRemove");
  viewButton_ = button("View", "cmdView");

  // Connected after the tabs are added: adding the first tab already emits currentChanged, and
  // RefreshList needs the view, which did not exist then.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int) { RefreshList(); });
  connect(import_, &QPushButton::clicked, this, [this] { cmdImportOther_Click(); });
  connect(export_, &QPushButton::clicked, this, [this] { ExportCertificate(); });
  connect(remove_, &QPushButton::clicked, this, [this] { cmdRemove_Click(); });
  connect(viewButton_, &QPushButton::clicked, this, [this] { ViewCertificate(); });
  connect(view_, &widgets::ListViewWidget::ItemDoubleClick, this, [this](int) { ViewCertificate(); });
  connect(help_, &QPushButton::clicked, this, [this] { cmdHelp_Click(); });

  resize(twips(kMinWidth), twips(kMinHeight));
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  RefreshList();
  // Called directly because a resize before the window is shown brings its resize event only
  // later.
  LayoutCertificates();
  // The menu item stays disabled while the window exists, and the destructor enables it again.
  if (menuItem_) menuItem_->setEnabled(false);
  OpenWindows().push_back(this);
}

frmCertificates::~frmCertificates() {
  auto& open = OpenWindows();
  // RefreshAll walks this list, so the window has to leave it before its parts are destroyed.
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  // The view reads the rows, which go before the window's widgets do.
  delete view_;
  view_ = nullptr;
  if (menuItem_) menuItem_->setEnabled(true);
}

// The caller gets a pointer but no ownership, since the window is deleted on close.
frmCertificates* frmCertificates::CertificatesShow(QWidget* owner, QAction* menuItem) {
  auto* w = new frmCertificates(owner, menuItem);
  w->show();
  return w;
}

std::string frmCertificates::SelectedTabKey() const {
  return tabs_->tabData(tabs_->currentIndex()).toString().toStdString();
}

CertStore frmCertificates::SelectedStore() const {
  // Each call makes a new store object, so a caller that needs the error log of an operation must
  // keep the object it used.
  return CertStore(SelectedTabKey() == "User" ? CertStoreKind::CurrentUser : CertStoreKind::LocalMachine);
}

void frmCertificates::RefreshAll() {
  for (frmCertificates* w : OpenWindows()) w->RefreshList();
}

void frmCertificates::RefreshList() { ListStore(SelectedStore()); }

void frmCertificates::ListStore(const CertStore& store) {
  // Clearing the list loses the selection, so it is remembered by thumbprint; row keys such as
  // "c0" merely follow the store's order and may mean another certificate after a change.
  const std::string selected = SelectedThumbprint();
  // The contacts' addresses, gathered once for all rows.
  std::unordered_set<std::string> known;
  // The same ContactAddressKey is applied to contacts and certificates, so both sides compare in
  // one form and each row costs a single set lookup.
  for (int32_t i = 1; i <= gContacts.count(); ++i) known.insert(ContactAddressKey(gContacts.Item(i)->ContactEmail()));
  view_->BeginUpdate();
  list_.Clear();
  list_.Sorted = false;
  for (int i = 0; i < store.CertCount(); ++i) {
    CertificateInfo c = store.CertAt(i);
    // The first column shows just the key icon, so its text is a blank.
    controls::ListItem* row = list_.Add("c" + std::to_string(i), " ");
    if (!row) continue;
    // The thumbprint ties the row to its certificate; selection, export, view and removal all rely
    // on it.
    row->Tag = c.Thumbprint;
    row->SmallIcon = c.PrivateKeyFlag == 1 ? "key" : "";
    row->SetSubItem(1, c.SubjectCommonName);
    row->SetSubItem(2, c.SubjectEmailAddress);
    row->SetSubItem(3, c.IssuerCommonName);
    // One icon for each of Name, Email and Issued By. For a certificate whose address belongs to
    // no contact and whose ProblemFlag is 0 they are none, "error" and "valid".
    row->SubItemIcons = {"", known.count(ContactAddressKey(c.SubjectEmailAddress)) != 0 ? "valid" : "error",
                         c.ProblemFlag != 0 ? "error" : "valid"};
  }
  // Sorted once by name; rows added later would stay where they are put.
  list_.SortKey = 2;
  // Sort keys count from one with the Key column first, so 2 is the Name column.
  list_.SortDescending = false;
  list_.Sort();
  list_.Sorted = false;
  // Sorting has moved the rows, so the old selection is searched for by its Tag. If that
  // certificate is gone, nothing is selected.
  for (int32_t i = 1; !selected.empty() && i <= list_.count(); ++i)
    if (list_.Item(i)->Tag == selected) list_.SelectOnly(i);
  view_->EndUpdate();
}

std::string frmCertificates::SelectedThumbprint() const {
  const int32_t position = list_.FirstSelected();
  const controls::ListItem* row = position < 1 ? nullptr : list_.Item(position);
  return row ? row->Tag : "";
}

// Reads the certificate from the store again instead of trusting the row, as the store may have
// changed since it was listed. It throws both when no row is selected and when the certificate has
// gone, so callers need a try block.
CertificateInfo frmCertificates::SelectedCertificate(const CertStore& store) const {
  const std::string thumbprint = SelectedThumbprint();
  if (thumbprint.empty()) throw std::runtime_error("No certificate is selected.");
  CertificateInfo c = store.CertAt(store.IndexOf(thumbprint));
  if (c.Empty()) throw std::runtime_error("The certificate is no longer in the store.");
  return c;
}

void frmCertificates::cmdImportOther_Click() {
  try {
    std::string path = dialogs().OpenFileName(
        "Import Certificate",
        "DER or Base-64 encoded X.509 (*.cer)|*.cer|"
        "Cryptographic Message Syntax Standard - PKCS #7 (*.p7b)|*.p7b|"
        "Personal Information Exchange (*.pfx)|*.pfx|"
        "Certificate files (*.cer;*.crt;*.pem;*.p7b;*.pfx;*.p12)|*.cer;*.crt;*.pem;*.p7b;*.pfx;*.p12|"
        "All files (*.*)|*.*|",
        "");
    if (path.empty()) return;
    if (IsPfxFile(path)) {
      // These files need a password, so they take their own path, which also shows its own errors
      // and refreshes the windows.
      ImportPfx(path);
      return;
    }
    // The file is read and its certificates stored away from the window's thread.
    const CertStoreKind kind = SelectedTabKey() == "User" ? CertStoreKind::CurrentUser : CertStoreKind::LocalMachine;
    // Shared, so that the work holds its own reference and does not depend on this function's
    // variables.
    auto after = std::make_shared<std::optional<CertStore>>();  // the store as the import left it
    // The tab was read beforehand because widgets may be used only on the window's thread; the
    // work captures plain copies and no window pointer.
    const std::optional<std::string> error = RunImport(this, path, [path, kind, after](const ImportSteps& steps) {
      CertificateInfo info;
      std::string why;
      // A file that cannot be read as a certificate ends here with its reason, before a store is
      // opened.
      if (!ReadCertificateFile(path, info, why, steps.stop)) return why;
      after->emplace(kind);
      // A result below 1 means that nothing was imported, and the store's last log line then
      // becomes the error text.
      return (*after)->ImportFile(path, steps) < 1 ? LastError(**after) : std::string();
    });
    // No value means the import was stopped and added nothing, so the lists are still right.
    if (!error) return;
    if (!error->empty()) {
      dialogs().MsgBox(*error, MsgButtons::OK, MsgIcon::Critical, "Error Loading Certificate");
      return;
    }
    // This window lists the store the import read and wrote; the others read it again.
    for (frmCertificates* w : OpenWindows()) {
      // Listing the object the import used spares this window a second reading of the store.
      if (w == this && *after)
        ListStore(**after);
      else
        w->RefreshList();
    }
  } catch (const std::exception& e) {
    dialogs().MsgBox(e.what(), MsgButtons::OK, MsgIcon::Critical, "Error Loading Certificate");
  }
}

void frmCertificates::ImportPfx(const std::string& path) {
  try {
    std::string password;
    if (dialogs().InputBox("Certificate Password", "Enter the password to open the certificate:", "Open", true,
                           password)) {
      // Read here on the window's thread, since the work must not touch the tab bar.
      const bool machine = SelectedTabKey() != "User";
      // Our stores have no per-use key prompt: the answer is asked as always and the key is
      // protected by its file's mode instead.
      dialogs().MsgBox("Do you wish to be presented with a confirmation prompt every time this key is accessed?",
                       MsgButtons::YesNo, MsgIcon::Question, "Confirmation");
      // One copy of the password, wiped by the work when it ends.
      auto secret = std::make_shared<std::string>(password);
      std::fill(password.begin(), password.end(), '\0');
      const std::optional<std::string> error = RunImport(this, path, [path, secret, machine](const ImportSteps& steps) {
        // The store is created inside the work, so its error log is read by the same code that
        // filled it.
        CertStore store(machine ? CertStoreKind::LocalMachine : CertStoreKind::CurrentUser);
        const bool imported = store.ImportPfx(path, *secret, steps) == 1;
        std::fill(secret->begin(), secret->end(), '\0');
        return imported ? std::string() : LastError(store);
      });
      // A stopped import gives no value and a successful one an empty text; neither shows a
      // message.
      if (error && !error->empty()) dialogs().MsgBox(*error, MsgButtons::OK, MsgIcon::Critical, "Import Error");
    }
  } catch (const std::exception& e) {
    dialogs().MsgBox(e.what(), MsgButtons::OK, MsgIcon::Critical, "Import Error");
  }
  // Runs on every outcome, including a cancelled password box or a failure, so the lists match the
  // stores afterwards.
  RefreshAll();
}

void frmCertificates::cmdRemove_Click() {
  // Declared outside the try block because the handler below reads this object's error log.
  CertStore store = SelectedStore();
  try {
    CertificateInfo c = SelectedCertificate(store);
    if (dialogs().MsgBox("Are you sure you want to delete the certificate for " + c.SubjectEmailAddress + "?",
                         MsgButtons::YesNo, MsgIcon::Exclamation, "Remove Certificate") != MsgResult::Yes) {
      return;
    }
    // Removal goes by thumbprint, so the certificate deleted is the one named in the question even
    // if the store's order has changed. The throw sends a failure to the same message as the other
    // errors.
    if (store.RemoveThumbprint(c.Thumbprint) != 1) throw std::runtime_error("The certificate could not be removed.");
    RefreshAll();
  } catch (const std::exception& e) {
    dialogs().MsgBox(std::string(e.what()) + "\r\n\r\n" + store.ErrorLogText(), MsgButtons::OK, MsgIcon::Critical,
                     "Error");
    // The failure may mean that the row is out of date, so this window lists its store again.
    RefreshList();
  }
}

void frmCertificates::ViewCertificate() {
  try {
    CertificateInfo c = SelectedCertificate(SelectedStore());
    dialogs().MsgBox(CertGetText(c), MsgButtons::OK, MsgIcon::Information, "Certificate");
  } catch (const std::exception& e) {
    dialogs().MsgBox(e.what(), MsgButtons::OK, MsgIcon::Critical, "Error");
  }
}

void frmCertificates::ExportCertificate() {
  try {
    CertificateInfo c = SelectedCertificate(SelectedStore());
    // The certificate's name is only a suggestion and may hold characters a file name cannot,
    // hence SafeFileName.
    std::string path = dialogs().SaveFileName("Save Certificate", "DER or Base-64 encoded X.509 (*.cer)|*.cer|",
                                              modTools::SafeFileName(c.SubjectCommonName));
    if (path.empty()) return;
    // A name typed without extension gets ".cer".
    if (modTools::GetExtension(modTools::GetFileName(path)).empty()) path += ".cer";
    // The file is written in the Base-64 form with its header and footer lines, whatever extension
    // was chosen.
    std::string pem = "-----BEGIN CERTIFICATE-----\r\n" + c.EncodedBase64 + "\r\n-----END CERTIFICATE-----\r\n";
    if (!modTools::AtomicWriteFile(path, pem))
      dialogs().MsgBox("The certificate could not be saved to " + path + ".", MsgButtons::OK, MsgIcon::Exclamation,
                       "Save Certificate");
  } catch (const std::exception&) {
    // No row selected, or its certificate could not be read: nothing to export.
  }
}

void frmCertificates::cmdHelp_Click() { modTools::ShowHelpTopic("certificates.htm"); }

void frmCertificates::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  LayoutCertificates();
}

void frmCertificates::LayoutCertificates() {
  // A minimized window has no useful size to lay out.
  if (isMinimized()) return;
  if (!isMaximized()) {
    // One unit of the layout is one twip; the window is never smaller than 9500 x 5000.
    QSize least(twips(kMinWidth) - (frameGeometry().width() - width()),
                twips(kMinHeight) - (frameGeometry().height() - height()));
    // The limit is meant for the whole window, but Qt's minimum size leaves out the frame, so the
    // frame is subtracted: with a limit of 633 pixels and a frame adding 16, the inner minimum is
    // 617.
    setMinimumSize(least);
  }
  const int W = width(), H = height(), m = twips(150);
  const int bw = twips(kButtonWidth), bh = twips(kButtonHeight);
  const int top = H - m - bh;
  help_->setGeometry(m, top, bw, bh);
  // The right-hand buttons are placed from the right edge inwards, each reading the position of
  // the one before, so the order of these four calls matters.
  viewButton_->setGeometry(W - m - bw, top, bw, bh);
  remove_->setGeometry(viewButton_->x() - m - bw, top, bw, bh);
  export_->setGeometry(remove_->x() - m - bw, top, bw, bh);
  import_->setGeometry(export_->x() - m - bw, top, bw, bh);

  const int stripLeft = m, stripTop = m;
  // Sizes are held at zero or more, since a very small window would make the subtraction negative.
  const int stripWidth = std::max(0, W - m - stripLeft);
  const int stripHeight = std::max(0, top - m - stripTop);
  const int tabHeight = tabs_->sizeHint().height();
  tabs_->setGeometry(stripLeft, stripTop, stripWidth, tabHeight);
  // The frame starts one pixel up, under the tabs' lower edge, and is one pixel taller to make up
  // for it. With the strip at 10, 400 high and tabs of 30, it starts at 39 and is 371 high, ending
  // at 410 like the strip.
  tabBody_->setGeometry(stripLeft, stripTop + tabHeight - 1, stripWidth, std::max(0, stripHeight - tabHeight + 1));
  const int listLeft = stripLeft + m;
  const int listWidth = std::max(0, stripWidth - m - listLeft);
  const int inner = std::max(0, stripHeight - tabHeight);
  const int listHeight = std::max(0, inner - 2 * m);
  // Measured up from the strip's bottom, leaving one margin below and one above. With a margin of
  // 10, the strip at 10, 400 high and tabs of 30, the list is 350 high and starts at 50.
  const int listTop = stripTop + stripHeight - listHeight - m;
  view_->setGeometry(listLeft, listTop, listWidth, listHeight);
}

}  // namespace vt::ui
