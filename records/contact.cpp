/*
 * Reads, writes, copies and files contact records, and answers look-ups by e-mail address. A
 * record's texts are packed together, and its layout in Contacts.dat depends on the file's
 * version. The collection keeps two derived structures, a hash table by address and a census of
 * flagged contacts. Each remembers the edit and change counts it was made at and is made again on
 * demand once these have moved. Decoding checks each contact against gAccounts and gFolders, so
 * both must be filled before the contacts are read.
 */
#include "records/contact.h"

#include "base/globals.h"
#include "base/text.h"
#include "records/globals.h"
#include "records/window_settings.h"

namespace vt {

static_assert(sizeof(clsContact) <= 72, "a contact's fields stay packed");

// The texts are copied and an edit counted only when one of them differs, so assigning equal texts
// leaves the derived structures current. One difference is enough, since the pack is copied whole.
// filed_ is not copied: it belongs to this object's own place in a collection, not to the
// contact's data.
clsContact& clsContact::operator=(const clsContact& other) {
  if (this == &other) return *this;
  for (std::size_t i = 0; i < kTexts; ++i) {
    if (texts_.View(i) != other.texts_.View(i)) {
      // Must be compared before texts_ is overwritten, when both sides would be equal. E-mail
      // edits are reported apart from other text edits because the address table depends on them
      // alone: a new name need not cost a rebuild.
      const bool email = texts_.View(kEmail) != other.texts_.View(kEmail);
      texts_ = other.texts_;
      CountEdit<ContactEdits>();
      if (email) EmailEdited();
      break;
    }
  }
  ContactFolder = other.ContactFolder;
  ContactAccountKey = other.ContactAccountKey;
  ContactPingLastDate = other.ContactPingLastDate;
  ContactPingUserStatus = other.ContactPingUserStatus;
  ContactFavorite = other.ContactFavorite;
  ContactReceipts = other.ContactReceipts;
  ContactResponse = other.ContactResponse;
  ContactEncryption = other.ContactEncryption;
  ContactZovazod = other.ContactZovazod;
  ContactWarning = other.ContactWarning;
  ContactHTML = other.ContactHTML;
  ContactSigned = other.ContactSigned;
  ContactPingOption = other.ContactPingOption;
  ContactPingInterval = other.ContactPingInterval;
  ContactPingWarning = other.ContactPingWarning;
  ContactPingSound = other.ContactPingSound;
  ContactIPAllow = other.ContactIPAllow;
  ContactPingLastStatus = other.ContactPingLastStatus;
  ContactPingWasVerified = other.ContactPingWasVerified;
  ContactInChat = other.ContactInChat;
  return *this;
}

// The order of the calls is the file format and must match ReadProperties step by step. A new
// field needs a higher version and a test for it in the reader. The last ping's date and status,
// ContactPingUserStatus, ContactPingWasVerified and ContactInChat are not stored.
void clsContact::WriteProperties(StoreWriter& w) const {
  w.LStr(texts_.View(kKey));
  w.LStr(ContactFolder);
  w.LStr(ContactAccountKey);
  w.LStr(texts_.View(kName));
  w.LStr(texts_.View(kCompany));
  w.LStr(texts_.View(kEmail));
  w.Flag(ContactFavorite);
  w.Flag(ContactReceipts);
  w.Flag(ContactResponse);
  w.Flag(ContactEncryption);
  w.Flag(ContactZovazod);
  w.Flag(ContactWarning);
  w.Flag(ContactHTML);
  w.Flag(ContactSigned);
  w.Flag(ContactPingOption);
  w.Integer(ContactPingInterval);
  w.Flag(ContactPingWarning);
  w.Flag(ContactPingSound);
  w.LStr(texts_.View(kMailer));
  // These fill the two reserved places that the reader skips from version 7 on; without them it
  // would take the following fields from the wrong bytes.
  w.LStr("");
  w.LStr("");
  w.Flag(ContactIPAllow);
  w.LStr(texts_.View(kIPAddress));
}

// A field newer than the file's version takes a default and consumes no bytes. With shared, a run
// of records reuses one buffer, the last folder and account keys and one time; without it a local
// Reading serves. Failure is not returned: the caller must ask r.Failed() before using the record.
void clsContact::ReadProperties(StoreReader& r, int16_t v, Reading* shared) {
  Reading own{};
  Reading& reading = shared ? *shared : own;
  // The texts are read into one buffer (each where `at` says) and packed at the end.
  std::string& buffer = reading.texts;
  buffer.clear();
  // Offsets, not views, because the buffer may move in memory while it grows.
  std::size_t at[kTexts] = {};
  std::size_t size[kTexts] = {};
  auto text = [&](std::size_t field, int16_t since) {
    at[field] = buffer.size();
    if (v >= since) r.LStrInto(buffer);
    size[field] = buffer.size() - at[field];
  };
  auto flag = [&](int16_t since) { return v >= since ? r.Flag() : static_cast<int16_t>(0); };
  // A key like the last one read takes its shared copy without a look into the pool.
  auto key = [&](InternedText& last) {
    // The key is read behind the texts gathered so far and cut off again, so it takes no room in
    // the pack. `read` points into the buffer, so it must be used before the resize.
    const std::size_t from = buffer.size();
    r.LStrInto(buffer);
    const std::string_view read = std::string_view(buffer).substr(from);
    if (!shared || read != last.str()) last = InternedText(read);
    buffer.resize(from);
    return last;
  };
  text(kKey, 0);
  ContactFolder = key(reading.folder);
  ContactAccountKey = key(reading.account);
  text(kName, 0);
  text(kCompany, 11);
  text(kEmail, 0);
  ContactFavorite = r.Flag();
  ContactReceipts = flag(12);
  ContactResponse = r.Flag();
  ContactEncryption = r.Flag();
  ContactZovazod = flag(2);
  ContactWarning = r.Flag();
  // The flag is read even where its value is then discarded, so that the next field starts at the
  // right byte. ContactSigned below is treated likewise for versions 3 to 7.
  if (v < 9) ContactWarning = 0;
  ContactHTML = flag(15);
  ContactSigned = flag(3);
  if (v < 8) ContactSigned = 0;
  ContactPingOption = flag(5);
  // Files before version 5 hold no interval and get 15. A stored value is brought into 1 to 60: 0
  // becomes 1, 90 becomes 60.
  ContactPingInterval = v >= 5 ? r.Integer() : static_cast<int16_t>(15);
  if (ContactPingInterval < 1) ContactPingInterval = 1;
  if (ContactPingInterval > 60) ContactPingInterval = 60;
  ContactPingWarning = flag(6);
  ContactPingSound = flag(10);
  text(kMailer, 13);
  if (v >= 7) {  // two reserved texts, read and dropped
    const std::size_t end = buffer.size();
    r.LStrInto(buffer);
    r.LStrInto(buffer);
    buffer.resize(end);
  }
  ContactIPAllow = flag(14);
  text(kIPAddress, 14);
  // The buffer no longer grows, so views into it are now valid. With key "k1" and name "Ann" the
  // key lies at 0 with size 2 and the name at 2 with size 3, the folder and account keys between
  // them having been cut off.
  std::string_view texts[kTexts];
  for (std::size_t i = 0; i < kTexts; ++i) texts[i] = std::string_view(buffer).substr(at[i], size[i]);
  texts_.Assign(texts);
  CountEdit<ContactEdits>();
  EmailEdited();
  ContactPingLastDate = shared ? shared->now : Now();
  ContactPingLastStatus = -1;
}

std::string clsContact::ContactLabel() const {
  std::string label;
  AppendLabel(label);
  return label;
}

// With the company-first setting, company "Bakery" and name "Ann" give "Bakery (Ann)"; with no
// company, or without the setting, just "Ann".
void clsContact::AppendLabel(std::string& out) const {
  const std::string_view company = texts_.View(kCompany), name = texts_.View(kName);
  if (windowSettings().CompanyFirst() && !company.empty())
    out.append(company).append(" (").append(name).append(")");
  else
    out.append(name);
}

// False for a null contact or a key already taken, but also when a listener refuses, in which case
// the contact stays filed. An empty folder is replaced by the mailbox's key, even if the contact
// is then refused.
bool clsContacts::Add(std::shared_ptr<clsContact> contact) {
  if (!contact) return false;
  if (contact->ContactFolder.empty()) contact->ContactFolder = contact->ContactAccountKey;
  // Asked before the list changes, since the change itself makes the table look out of date. A
  // current table takes in the one contact and the new count; a stale one is left for the next
  // look-up to rebuild.
  const bool current = AddressesCurrent();
  if (!mItems.Add(contact, contact->ContactKey())) return false;
  ++contact->filed_.in;
  if (current) {
    addresses_.Insert(contact.get());
    addresses_.changes = mItems.Changes();
  }
  return events.NotifyAdded(*contact);
}

void clsContacts::Remove(const std::string& key) {
  // This shared pointer keeps the contact alive after the list lets go of it, as the table still
  // needs its address to erase it.
  auto contact = mItems.Item(key);
  if (!contact) return;
  events.NotifyRemoving(*contact);
  // Asked after the listeners have run, so that an address edited by one of them is noticed, and
  // before the list changes.
  const bool current = AddressesCurrent();
  if (!mItems.Remove(key)) return;
  if (contact->filed_.in != 0) --contact->filed_.in;
  if (current) {
    addresses_.Erase(contact.get());
    addresses_.changes = mItems.Changes();
  }
}

void clsContacts::Changed(const std::string& key) const {
  if (auto contact = mItems.Item(key)) events.NotifyChanged(*contact);
}

namespace {
std::string_view TrimView(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Changes A to Z only; other bytes, such as those of accented letters, pass unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The hash of an address as contacts compare it (trimmed, in small letters), made without a
// copy of it.
std::size_t AddressHash(std::string_view address) {
  // This is 64-bit FNV-1a. The table picks a slot by the low bits, so the last step mixes higher
  // bits into them.
  uint64_t h = 14695981039346656037ull;
  for (char c : TrimView(address)) h = (h ^ static_cast<unsigned char>(Lower(c))) * 1099511628211ull;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

// Whether the contact's address, trimmed, is key (trimmed, in small letters) in any case.
bool HasAddressKey(const clsContact& c, std::string_view key) {
  // Only the contact's side is trimmed and lowered here; a key not already in that form would fail
  // to match.
  const std::string_view mine = TrimView(c.ContactEmailView());
  if (mine.size() != key.size()) return false;
  for (std::size_t i = 0; i < key.size(); ++i)
    if (Lower(mine[i]) != key[i]) return false;
  return true;
}
}  // namespace

// The size is a power of two, as the masks used for probing require, and more than twice the
// count, so that each probe meets an empty slot and ends. For 600 contacts 1024 is below 1202, so
// 2048 slots are made.
void clsContacts::AddressTable::Make(const KeyedList<clsContact>& items) {
  std::size_t size = 1024;
  while (size < 2 * static_cast<std::size_t>(items.count()) + 2) size *= 2;
  slots_.assign(size, Slot{});
  used_ = 0;
  items.ForEach([&](const std::shared_ptr<clsContact>& c) { Insert(c.get()); });
  made = true;
}

// Slots depend on the table's size, so each entry is placed anew. The stored hashes are reused,
// without reading the contacts' addresses again.
void clsContacts::AddressTable::Grow() {
  std::vector<Slot> old(slots_.empty() ? 1024 : 2 * slots_.size());
  old.swap(slots_);
  used_ = 0;
  for (const Slot& s : old)
    if (s.contact) Place(s);
}

// Probes linearly from the hash's slot and needs at least one free slot, which Insert and Grow
// provide. Meeting the same contact again changes nothing, while different contacts with one
// address get a slot each.
void clsContacts::AddressTable::Place(Slot s) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = s.hash & mask;
  while (slots_[at].contact) {
    if (slots_[at].contact == s.contact) return;
    at = (at + 1) & mask;
  }
  slots_[at] = s;
  ++used_;
}

void clsContacts::AddressTable::Insert(const clsContact* c) {
  // A contact without an address is never found by one: all of them would share one run.
  if (TrimView(c->ContactEmailView()).empty()) return;
  // Keeps the table at most half full: with 1024 slots, the 513th contact makes it grow first.
  if (2 * (used_ + 1) > slots_.size()) Grow();
  Place(Slot{c, AddressHash(c->ContactEmailView())});
}

// The slot is found from the address the contact has now, which must be the one it was inserted
// with. Callers ensure this by checking AddressesCurrent first.
void clsContacts::AddressTable::Erase(const clsContact* c) {
  if (slots_.empty() || TrimView(c->ContactEmailView()).empty()) return;
  const std::size_t mask = slots_.size() - 1;
  std::size_t at = AddressHash(c->ContactEmailView()) & mask;
  while (slots_[at].contact != c) {
    if (!slots_[at].contact) return;
    at = (at + 1) & mask;
  }
  // The contacts after it in its run move up where the search for them would reach them.
  std::size_t hole = at;
  for (std::size_t next = (at + 1) & mask; slots_[next].contact; next = (next + 1) & mask) {
    const std::size_t home = slots_[next].hash & mask;
    // Just emptying the slot would cut the run and hide the contacts behind it. An entry may fill
    // the hole only if its home is not past it: with the hole at 5, an entry at 6 with home 5
    // moves (1 >= 1), one with home 6 stays (0 >= 1 fails). The mask keeps the distances right
    // where the run wraps round the end.
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      slots_[hole] = slots_[next];
      hole = next;
    }
  }
  slots_[hole] = Slot{};
  --used_;
}

// The key must come from ContactAddressKey. Comparing hashes first spares most text comparisons.
// Matches come in slot order, not list order, and f must not change the table.
template <class F>
void clsContacts::AddressTable::ForEachWith(std::string_view key, F&& f) const {
  if (slots_.empty() || key.empty()) return;
  const std::size_t mask = slots_.size() - 1;
  const std::size_t hash = AddressHash(key);
  for (std::size_t at = hash & mask; slots_[at].contact; at = (at + 1) & mask)
    if (slots_[at].hash == hash && HasAddressKey(*slots_[at].contact, key)) f(*slots_[at].contact);
}

bool clsContacts::AddressesCurrent() const {
  return addresses_.made && addresses_.edits == EditCount<ContactEmailEdits>() &&
         addresses_.changes == mItems.Changes();
}

// A stale table is rebuilt whole, but only when a look-up asks, so a series of edits costs one
// rebuild.
const clsContacts::AddressTable& clsContacts::Addresses() const {
  if (!AddressesCurrent()) {
    addresses_.edits = EditCount<ContactEmailEdits>();
    addresses_.changes = mItems.Changes();
    addresses_.Make(mItems);
  }
  return addresses_;
}

template <class F>
int32_t clsContacts::FirstWith(const std::string& address, F&& accept) const {
  // Positions count from 1, and -1 means none. As matches come in no useful order, the lowest
  // position is kept: matches at 7 and 3 give 3.
  const std::string key = ContactAddressKey(address);
  int32_t first = -1;
  Addresses().ForEachWith(key, [&](const clsContact& c) {
    if (!accept(c)) return;
    int32_t position = mItems.IndexOf(c.ContactKey());
    // The identity is checked as well, because after a key edit the contact's key may lead to a
    // different contact.
    if (position == -1 || mItems.Item(position).get() != &c) {
      // Filed under another key than its own (its key was edited): found by a walk.
      int32_t at = 0;
      position = -1;
      mItems.ForEach([&](const std::shared_ptr<clsContact>& item) {
        ++at;
        if (item.get() == &c) position = at;
      });
    }
    if (position != -1 && (first == -1 || position < first)) first = position;
  });
  return first;
}

int32_t clsContacts::FindEmailIndex(const std::string& address) const {
  return FirstWith(address, [](const clsContact&) { return true; });
}

int32_t clsContacts::FindEmailIndexForAccount(const std::string& address, const std::string& accountKey) const {
  if (address.empty()) return -1;
  return FirstWith(address, [&](const clsContact& c) { return c.ContactAccountKey == accountKey; });
}

// The contact's own key is left out, so that a contact being edited does not clash with itself.
// The same address under another mailbox does not count.
bool clsContacts::EmailTakenByOther(const std::string& address, const std::string& accountKey,
                                    const std::string& contactKey) const {
  if (address.empty()) return false;
  return FirstWith(address, [&](const clsContact& c) {
           return c.ContactAccountKey == accountKey && c.ContactKeyView() != contactKey;
         }) != -1;
}

// Needs no list position, so it skips the look-up by key that FirstWith makes for each match.
bool clsContacts::HasAddress(std::string_view address, const std::string& accountKey) const {
  const std::string key = ContactAddressKey(address);
  if (key.empty()) return false;
  bool found = false;
  Addresses().ForEachWith(key, [&](const clsContact& c) { found = found || c.ContactAccountKey == accountKey; });
  return found;
}

// This folding must agree with AddressHash and HasAddressKey, or look-ups would miss: " Ann@X "
// becomes "ann@x".
std::string ContactAddressKey(std::string_view address) { return ToLowerAscii(TrimView(address)); }

// Splits at semicolons and commas and drops blank entries: "a@x; ;b@y," gives "a@x" and "b@y".
// After a final separator start equals the size, which still passes the loop test and yields one
// empty, dropped entry.
std::vector<std::string> AddressListEntries(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(";,", start);
    if (end == std::string_view::npos) end = text.size();
    std::string entry = TrimSpaces(text.substr(start, end - start));
    if (!entry.empty()) out.push_back(std::move(entry));
    start = end + 1;
  }
  return out;
}

// A walk: the table by address finds whole addresses only, and a view sorted by address for
// this look-up by the start of one would be sorted again after every change of the contacts
// (on half a million, a hundred walks and more), while the look-up comes once a letter save
// (and once a letter of the oldest files read).
std::string clsContacts::FindContactFolder(const std::string& addressText, const std::string& accountKey) const {
  if (addressText.empty()) return accountKey;
  // The mailbox's own key is the answer when nothing matches. The first match in the walk wins,
  // found making the rest of it do nothing.
  std::string folder = accountKey;
  bool found = false;
  mItems.ForEach([&](const std::shared_ptr<clsContact>& c) {
    if (!found && c->ContactAccountKey == accountKey && StartsWithNoCase(c->ContactEmailView(), addressText)) {
      folder = c->ContactFolder;
      found = true;
    }
  });
  return folder;
}

void clsContacts::Encode(StoreWriter& w) const {
  w.Integer(kVersion);
  w.Long(count());
  mItems.ForEach([&](const std::shared_ptr<clsContact>& c) {
    if (c) c->WriteProperties(w);
  });
}

bool clsContacts::WriteProperties() const { return WriteStore(*this, gDataPath + "Contacts.dat"); }

void clsContacts::Decode(StoreReader& r) {
  auto head = ReadStoreHead(*this, r);
  if (!head) return;
  mItems.Reserve(RecordsToReserve(r, head->count));
  auto blank = [](std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; };
  clsContact::Reading shared{Now(), {}, {}, {}};
  // The census is taken on the way (the store's contacts are in hand now) when the read
  // fills an empty collection.
  const bool empty = mItems.count() == 0;
  Flagged found;
  ReadRecords(r, head->count, [&] {
    auto c = std::make_shared<clsContact>();
    c->ReadProperties(r, head->version, &shared);
    // A record that failed midway is only partly filled and must not be filed.
    if (r.Failed()) return;
    if (gAccounts.FindIndex(c->ContactAccountKey) == -1) return Losses.Mailbox();
    // A folder equal to the mailbox's key means the mailbox itself, which is not looked for in
    // gFolders.
    if (c->ContactFolder != c->ContactAccountKey && gFolders.FindIndex(c->ContactFolder) == -1) return Losses.Folder();
    if (c->ContactFolder.empty()) return Losses.Other();
    if (blank(c->ContactNameView()) || blank(c->ContactEmailView())) return Losses.Other();
    // Unlike the losses above, which skip one record, a refused Add fails the whole read; contacts
    // filed earlier stay.
    if (!Add(c)) return r.Fail();
    found.Note(*c);
  });
  if (empty) {
    found.known = true;
    // The counts are taken after the loop, since reading and adding the contacts moved them;
    // earlier values would make the census stale at once.
    found.edits = EditCount<ContactEdits>();
    found.changes = mItems.Changes();
    census_ = std::move(found);
  }
  if (r.Failed()) ReadOK = 0;
  CheckStoreEnd(*this, r);
}

// Flags are compared with 1, so another non-zero value does not count. A contact is listed as
// checked only with both ContactZovazod and ContactPingOption set.
void clsContacts::Flagged::Note(const clsContact& c) {
  if (c.ContactFavorite == 1) favorites.push_back(c.ContactKey());
  if (c.ContactZovazod == 1 && c.ContactPingOption == 1) checked.push_back(c.ContactKey());
  if (c.ContactWarning == 1) ++warnings;
}

// The returned reference is to the cached census, which a later call may replace after an edit, so
// it should not be kept across changes.
const clsContacts::Flagged& clsContacts::Census() const {
  const uint64_t edits = EditCount<ContactEdits>(), changes = mItems.Changes();
  if (census_.known && census_.edits == edits && census_.changes == changes) return census_;
  Flagged found;
  mItems.ForEach([&](const std::shared_ptr<clsContact>& c) {
    if (c) found.Note(*c);
  });
  found.known = true;
  found.edits = edits;
  found.changes = changes;
  census_ = std::move(found);
  return census_;
}

void clsContacts::ReadProperties() { ReadStore(*this, gDataPath + "Contacts.dat"); }

void clsContacts::Clear() {
  census_ = {};
  // Contacts may live on through other shared pointers, so their filing count is lowered before
  // the list drops them.
  mItems.ForEach([](const std::shared_ptr<clsContact>& c) {
    if (c->filed_.in != 0) --c->filed_.in;
  });
  mItems.Clear();
  // The table holds bare pointers to the contacts and must not outlast their place in the list.
  addresses_ = {};
  ReadOK = 1;
}

}  // namespace vt
