// Contacts: the contact record, the collection gContacts and its store Contacts.dat.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/interned_text.h"
#include "base/oledate.h"
#include "base/tallied.h"
#include "records/collection_events.h"
#include "records/packed_texts.h"
#include "records/store_file.h"

namespace vt {

// The counter of edits of contacts: the save writes Contacts.dat only when it moved (or the
// list changed) since the file was last written or read, and the passes over every contact
// (the favorites, the status checks) walk them again only then.
struct ContactEdits {};
// The counter of edits of the address of a contact that is filed in a collection: the
// collections' address tables are made again only when it moved (a contact being made, or
// one whose mailer or name changes, leaves it alone).
struct ContactEmailEdits {};

// Every stored field counts its edits (ContactEdits). A store holds contacts by the hundred
// thousand: the texts are packed in one block per contact (read through ContactName() and
// the like, changed through SetContactName() and the like, each change counted), the folder
// and mailbox keys are shared copies.
class clsContact : private FieldsCountedAs<ContactEdits> {
 public:
  clsContact() = default;
  clsContact(const clsContact&) = default;
  // Every field takes the other's value; a changed stored field counts as an edit.
  clsContact& operator=(const clsContact& other);

  // The stored texts (two reserved texts follow the mailer in the record).
  std::string ContactKey() const { return texts_.Get(kKey); }
  std::string_view ContactKeyView() const { return texts_.View(kKey); }
  void SetContactKey(std::string_view v) { SetText(kKey, v); }
  std::string ContactName() const { return texts_.Get(kName); }
  std::string_view ContactNameView() const { return texts_.View(kName); }
  void SetContactName(std::string_view v) { SetText(kName, v); }
  std::string ContactCompany() const { return texts_.Get(kCompany); }
  std::string_view ContactCompanyView() const { return texts_.View(kCompany); }
  void SetContactCompany(std::string_view v) { SetText(kCompany, v); }
  std::string ContactEmail() const { return texts_.Get(kEmail); }
  std::string_view ContactEmailView() const { return texts_.View(kEmail); }
  void SetContactEmail(std::string_view v) { SetText(kEmail, v); }
  std::string ContactMailer() const { return texts_.Get(kMailer); }
  void SetContactMailer(std::string_view v) { SetText(kMailer, v); }
  std::string ContactIPAddress() const { return texts_.Get(kIPAddress); }
  void SetContactIPAddress(std::string_view v) { SetText(kIPAddress, v); }

  // Keys of a folder and a mailbox: a store holds only a few distinct ones, so each
  // contact points at a shared copy.
  TalliedText<ContactEdits> ContactFolder;
  TalliedText<ContactEdits> ContactAccountKey;

  // Working fields of the presence check, never stored (with the three after the flags).
  OleDate ContactPingLastDate = 0;
  InternedText ContactPingUserStatus;  // "", "Available" or "Unavailable"

  Field<int16_t> ContactFavorite = 0;
  Field<int16_t> ContactReceipts = 0;
  Field<int16_t> ContactResponse = 0;
  Field<int16_t> ContactEncryption = 0;
  Field<int16_t> ContactZovazod = 0;
  Field<int16_t> ContactWarning = 0;
  Field<int16_t> ContactHTML = 0;
  Field<int16_t> ContactSigned = 0;
  Field<int16_t> ContactPingOption = 0;
  Field<int16_t> ContactPingInterval = 0;
  Field<int16_t> ContactPingWarning = 0;
  Field<int16_t> ContactPingSound = 0;
  Field<int16_t> ContactIPAllow = 0;

  int16_t ContactPingLastStatus = 0;
  int16_t ContactInChat = 0;
  int8_t ContactPingWasVerified = 0;  // (a byte: the filed count below shares its word)

  void WriteProperties(StoreWriter& w) const;
  // What the read of a whole store shares between its contacts: the time it began, the
  // last mailbox and folder keys read (most contacts share a handful), and a buffer for
  // the texts of the record being read.
  struct Reading {
    OleDate now;
    InternedText folder, account;
    std::string texts;
  };
  void ReadProperties(StoreReader& r, int16_t version, Reading* shared = nullptr);
  // "Company (Name)" when "Show Contact Company" is checked and there is a company,
  // else the name.
  std::string ContactLabel() const;
  // The same appended to out.
  void AppendLabel(std::string& out) const;

 private:
  friend class clsContacts;
  enum TextField : std::size_t { kKey, kEmail, kName, kCompany, kMailer, kIPAddress, kTexts };
  void SetText(std::size_t i, std::string_view v) {
    if (texts_.View(i) == v) return;
    texts_.Set(i, v);
    CountEdit<ContactEdits>();
    if (i == kEmail) EmailEdited();
  }
  void EmailEdited() const {
    if (filed_.in != 0) CountEdit<ContactEmailEdits>();
  }
  // In how many collections the contact is filed; a copy is filed in none.
  struct Filed {
    uint8_t in = 0;
    Filed() = default;
    Filed(const Filed&) noexcept {}
    Filed& operator=(const Filed&) noexcept { return *this; }
  } filed_;
  PackedTexts<kTexts> texts_;
};

class clsContacts {
 public:
  static constexpr int16_t kVersion = 15;

  KeyedList<clsContact> mItems;
  int16_t ReadOK = 1;
  LoadLosses Losses;  // records the last read left out
  // Told of every contact added, edited and removed (the contacts panes follow them).
  CollectionEvents<clsContact> events;

  // An empty ContactFolder becomes the mailbox key; files the contact and tells the
  // listeners. False when the key is taken (no one is told) or a listener refused it.
  bool Add(std::shared_ptr<clsContact> contact);
  std::shared_ptr<clsContact> Item(int32_t position) const { return mItems.Item(position); }
  std::shared_ptr<clsContact> Item(const std::string& key) const { return mItems.Item(key); }
  int32_t count() const { return mItems.count(); }
  void Remove(const std::string& key);
  // Tells the listeners that the contact of that key was edited (nothing when none).
  void Changed(const std::string& key) const;
  int32_t FindIndex(const std::string& key) const { return mItems.IndexOf(key); }
  // Position of the first contact (any mailbox) with this address (trimmed, any case); -1,
  // also for a blank address (a contact without one is never found by its address).
  int32_t FindEmailIndex(const std::string& address) const;
  // The same within one mailbox; -1 also for a blank address.
  int32_t FindEmailIndexForAccount(const std::string& address, const std::string& accountKey) const;
  // Whether a contact of the mailbox other than the one of contactKey has this address
  // (compared as FindEmailIndexForAccount does): an edit may change its own address's case.
  bool EmailTakenByOther(const std::string& address, const std::string& accountKey,
                         const std::string& contactKey) const;
  // Whether the mailbox has a contact with this address (compared as FindEmailIndexForAccount
  // does), never for a blank one; without its position, for a command that looks up and adds
  // many (an import).
  bool HasAddress(std::string_view address, const std::string& accountKey) const;
  // The folder of the mailbox's first contact whose address begins with the text (any
  // case); the mailbox key when none or when the text is empty.
  std::string FindContactFolder(const std::string& addressText, const std::string& accountKey) const;

  // The look-ups by address (FindEmailIndex, FindEmailIndexForAccount, EmailTakenByOther,
  // HasAddress) go through a table of the contacts by address, made at the first look-up and then kept
  // by Add and Remove; it is made again when the list changed another way, or when the
  // address of a filed contact was edited. Made when one of these is made, so that the
  // look-ups of work that reads many addresses while the contacts do not change (a refill of
  // the message list, on several threads) only read it.
  class LookupBatch {
   public:
    explicit LookupBatch(const clsContacts& contacts) { contacts.Addresses(); }
    LookupBatch(const LookupBatch&) = delete;
    LookupBatch& operator=(const LookupBatch&) = delete;
  };

  // The keys of the favourite contacts, and of those whose status is checked (they use the
  // program and have the check on), in the collection's order: for the passes that run
  // every second over them. Found while the store is read, and again by a walk over every
  // contact only after a contact was added, removed or edited since.
  const std::vector<std::string>& FavoriteKeys() const { return Census().favorites; }
  const std::vector<std::string>& CheckedKeys() const { return Census().checked; }
  // Whether any contact is one to warn of (its mails count as alerts), found the same way:
  // the folder counts read the contacts' addresses only then.
  bool AnyWarning() const { return Census().warnings != 0; }

  [[nodiscard]] bool WriteProperties() const;
  void ReadProperties();
  void Encode(StoreWriter& w) const;
  void Decode(StoreReader& r);
  void Clear();

 private:
  struct Flagged {
    bool known = false;
    uint64_t edits = 0, changes = 0;
    std::vector<std::string> favorites, checked;
    std::size_t warnings = 0;
    void Note(const clsContact& c);
  };
  const Flagged& Census() const;
  mutable Flagged census_;

  // The contacts placed by the hash of their address as contacts compare it (open
  // addressing, at most half full; a contact's mailbox is compared at the look-up).
  // Contacts without an address (blank) are not in it: a blank address finds no contact.
  class AddressTable {
   public:
    // Made for the list's contacts.
    void Make(const KeyedList<clsContact>& items);
    void Insert(const clsContact* c);
    void Erase(const clsContact* c);
    // Calls f with each contact whose address key is key.
    template <class F>
    void ForEachWith(std::string_view key, F&& f) const;
    bool made = false;
    uint64_t edits = 0, changes = 0;  // the counters it holds for

   private:
    void Grow();
    // A contact with the hash of its address: a search reads a contact only where the hash
    // is the one it looks for, and a removal moves the contacts after it by their hashes.
    struct Slot {
      const clsContact* contact = nullptr;
      std::size_t hash = 0;
    };
    void Place(Slot s);
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };
  // The table, made again first when it does not hold for the list and the addresses.
  const AddressTable& Addresses() const;
  // Whether the table holds for the list and the addresses as they are.
  bool AddressesCurrent() const;
  // The position of the first contact in the list of those f accepts among the contacts
  // with the address (as contacts compare it); -1 when none.
  template <class F>
  int32_t FirstWith(const std::string& address, F&& accept) const;
  mutable AddressTable addresses_;
};

// An address as contacts compare it: without the blanks around it, in small letters. Two
// addresses are the same contact's when their keys are equal (never a part of the other).
std::string ContactAddressKey(std::string_view address);

// The entries of an address list as the address book writes and reads it ("a; b" or
// "a, b"), each without the blanks around it, in their order; empty entries are left out.
std::vector<std::string> AddressListEntries(std::string_view text);

}  // namespace vt
