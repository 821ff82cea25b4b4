// The contacts pane's and the favorites pane's models. The contacts list holds a row per
// contact and group of the selected tree node; the favorites list a row per favourite of
// the selected mailbox. Both follow gContacts and gGroups through their change
// notifications while their window is the installed one; the Qt panes show `rows` with
// `images`, and the headless main window keeps the same models.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/interned_text.h"

#include "platform/controls/controls.h"
#include "records/collection_events.h"

namespace vt {

class clsContact;
class clsGroup;
class FolderTree;

// ---- the twelve images of both lists, by 1-based index. A row stores the index as digits.
namespace ContactImage {
constexpr int16_t kFirst = 1;  // no key: the first icon of a new contact row
constexpr int16_t kContact = 2, kQuestion = 3, kVerified = 4, kDisabled = 5, kError = 6, kGroup = 7;
constexpr int16_t kEncrypted = 9, kSigned = 11, kPadlock = 12;
}  // namespace ContactImage
// Fills an empty image list with the twelve images (the unkeyed ones get inner keys
// beginning with "#"); a list that has images is left alone.
void FillContactImages(controls::ImageList& list);
// The small-icon text of a row for an image index ("1", "7", ...).
std::string ContactIconText(int16_t index);
// The image index of a contact's status icon (1 for an empty or unknown key).
int16_t ContactStatusIcon(const std::string& contactKey);

class ContactList : public CollectionListener<clsContact>, public CollectionListener<clsGroup> {
 public:
  explicit ContactList(const FolderTree& folders);
  ~ContactList() override;
  ContactList(const ContactList&) = delete;
  ContactList& operator=(const ContactList&) = delete;

  // Column 1 the label, column 2 the sort text ("1" + label); Tag "Contact" or "Group".
  controls::ListView rows;
  controls::ImageList images;

  // Follows gContacts and gGroups (on), or stops following them.
  void Listen(bool on);
  bool Listening() const { return listening_; }

  // Adds the contact's row when it belongs to the view of the node (nothing when the
  // mailbox key is empty or the node is -1). A Sent or Drafts node shows every contact of
  // its mailbox. A list kept sorted gets the row at its sorted place. The row is added
  // unmade (controls::RowMaker): it is the contact alone until it is first asked for.
  void AddContact(const std::shared_ptr<clsContact>& contact, int32_t node, const std::string& accountKey);
  // Adds the group's row when the node shows the group's folder.
  void AddGroup(const clsGroup& group, int32_t node, const std::string& accountKey);
  // Refills the list for the selected node, sorted on the sort text as a stable sort of its
  // contacts in collection order, then its groups, would sort it; row 1 selected. The rows
  // are kept when they are already those of the node: false then (true: filled again).
  bool Refill();
  // The row of an edited record: text, sort text, bold (and a contact's icon); the row
  // moves to its sorted place. Nothing when no row has the key.
  void Update(const std::string& key);
  void Remove(const std::string& key) { rows.RemoveKey(key); }
  // Makes the row with that key the only selected one (none selected when no row has it).
  void SelectOnly(const std::string& key);

 private:
  bool Added(const clsContact& contact) override;
  void Removing(const clsContact& contact) override;
  void Changed(const clsContact& contact) override;
  bool Added(const clsGroup& group) override;
  void Removing(const clsGroup& group) override;
  void Changed(const clsGroup& group) override;
  // Adds the contact's row unmade, at its sorted place.
  bool AddRow(const std::shared_ptr<clsContact>& contact);
  // Every contact, in the alphabetical order of its label (equal labels in the collection's
  // order), with its mailbox and folder: made once and kept until a contact is added,
  // removed or edited, or the labels' form or the alphabet changes, so a refill makes no
  // collation key.
  struct Ordered {
    std::shared_ptr<clsContact> contact;
    InternedText account, folder;
  };
  // Shared with the rows filled from it, which it keeps alive.
  const std::shared_ptr<const std::vector<Ordered>>& Order();
  std::shared_ptr<const std::vector<Ordered>> order_;
  bool orderCompanyFirst_ = false;
  uint64_t orderEdits_ = 0, orderChanges_ = 0;
  uint64_t orderMade_ = 0, rowsOrder_ = 0;  // the orders made; the one the rows were filled from
  // The contacts a refill found the node to show, kept for the next refill: memory the
  // process has touched already (the first touch of megabytes costs more than the walk).
  std::vector<const void*> shown_;
  std::string orderLocale_;
  const FolderTree& folders_;
  bool listening_ = false;
};

// The favorites list gains its rows in the half-second sweep; a removed record's row goes
// at once.
class FavoriteList : public CollectionListener<clsContact>, public CollectionListener<clsGroup> {
 public:
  explicit FavoriteList(const FolderTree& folders);
  ~FavoriteList() override;
  FavoriteList(const FavoriteList&) = delete;
  FavoriteList& operator=(const FavoriteList&) = delete;

  controls::ListView rows;
  controls::ImageList images;

  void Listen(bool on);
  bool Listening() const { return listening_; }

  // Empties the list; it is then kept sorted on its sort text.
  void Clear();
  // The sweep (nothing unless gReady is 1): one row for every favourite contact and group
  // of the selected mailbox, none for anything else; sorted again when a text changed.
  void Sweep();
  void Remove(const std::string& key) { rows.RemoveKey(key); }

 private:
  void Removing(const clsContact& contact) override;
  void Removing(const clsGroup& group) override;
  const FolderTree& folders_;
  bool listening_ = false;
  // What the contacts were at the last walk of the sweep.
  bool swept_ = false;
  uint64_t sweptEdits_ = 0, sweptChanges_ = 0;
  std::string sweptAccount_;
  bool sweptCompanyFirst_ = false;
};

}  // namespace vt
