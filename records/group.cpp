/*
 * Keeps the contact groups and their store Groups.dat. A group holds only the keys of its members,
 * and each address is looked up in gContacts when asked for, so an edited contact needs no change
 * here. Mailboxes and folders must be loaded before the groups, because Decode leaves out a group
 * whose mailbox or folder it cannot find.
 */
#include "records/group.h"

#include "base/globals.h"
#include "records/globals.h"

namespace vt {

void clsGroupItems::WriteProperties(StoreWriter& w) const {
  w.Long(count());
  for (const auto& m : All()) m->WriteProperties(w);
}

void clsGroupItems::ReadProperties(StoreReader& r) {
  int32_t n = r.Long();
  if (r.Failed()) return;
  // Bounded by what the file holds, so a group that grew past 999 members keeps them.
  ReadRecords(r, n, [&] {
    auto m = std::make_shared<clsGroupItem>();
    m->ContactKey = r.IStr();
    // The key is not checked against gContacts, so a member may name a contact that does not
    // exist; GetAddress then gives an empty text.
    if (!r.Failed()) Add(m);
  });
}

void clsGroup::WriteProperties(StoreWriter& w) const {
  w.LStr(GroupKey);
  w.LStr(GroupName);
  w.LStr(GroupFolder);
  w.LStr(GroupAccountKey);
  w.Integer(GroupFavorite);
  GroupItems.WriteProperties(w);
}

void clsGroup::ReadProperties(StoreReader& r) {
  GroupKey = r.LStr();
  GroupName = r.LStr();
  GroupFolder = r.LStr();
  GroupAccountKey = r.LStr();
  GroupFavorite = r.Integer();
  GroupItems.ReadProperties(r);
}

std::string clsGroup::GetKey(int32_t index) const {
  auto m = GroupItems.Item(index);
  return m ? m->ContactKey : "";
}

std::string clsGroup::GetAddress(int32_t index) const {
  auto c = gContacts.Item(GetKey(index));
  return c ? c->ContactEmail() : "";
}

void clsGroup::RemoveContact(const std::string& contactKey) {
  for (int32_t i = 1; i <= GroupItems.count(); ++i) {
    if (GroupItems.Item(i)->ContactKey == contactKey) {
      GroupItems.Remove(i);
      // Ends the walk, as the removal has changed the list it runs over; a second member with the
      // same key stays.
      return;
    }
  }
}

std::string clsGroup::GetAddresses() const {
  if (GroupItems.count() == 0) return "";
  std::string out = GetAddress(1);
  for (int32_t i = 2; i <= GroupItems.count(); ++i) {
    std::string a = GetAddress(i);
    if (a.empty()) continue;
    // No separator is put before the first address found: members with the addresses A, none and B
    // give "A; B", and none, A and B give the same.
    out = out.empty() ? a : out + "; " + a;
  }
  return out;
}

std::string clsGroup::GetMessagingAddresses() const {
  std::string out;
  for (int32_t i = 1; i <= GroupItems.count(); ++i) {
    auto c = gContacts.Item(GetKey(i));
    // A member whose contact is gone is passed over like one without the flag.
    if (!c || c->ContactZovazod != 1) continue;
    out = out.empty() ? c->ContactEmail() : out + "; " + c->ContactEmail();
  }
  return out;
}

bool clsGroups::Add(std::shared_ptr<clsGroup> group) {
  if (!group) return false;
  if (!mItems.Add(group, group->GroupKey)) return false;
  return events.NotifyAdded(*group);
}

void clsGroups::Remove(const std::string& key) {
  auto group = mItems.Item(key);
  if (!group) return;
  events.NotifyRemoving(*group);
  mItems.Remove(key);
}

void clsGroups::Changed(const std::string& key) const {
  if (auto group = mItems.Item(key)) events.NotifyChanged(*group);
}

// A group left without members stays in the list, and the listeners are not told here.
void clsGroups::RemoveContact(const std::string& contactKey) {
  mItems.ForEach([&](const std::shared_ptr<clsGroup>& g) {
    if (g) g->RemoveContact(contactKey);
  });
}

void clsGroups::Encode(StoreWriter& w) const {
  w.Integer(kVersion);
  w.Long(count());
  mItems.ForEach([&](const std::shared_ptr<clsGroup>& g) {
    if (g) g->WriteProperties(w);
  });
}

bool clsGroups::WriteProperties() const { return WriteStore(*this, gDataPath + "Groups.dat"); }

void clsGroups::Decode(StoreReader& r) {
  auto head = ReadStoreHead(*this, r);  // one layout: any version from 1 up reads it
  if (!head) return;
  mItems.Reserve(RecordsToReserve(r, head->count));
  ReadRecords(r, head->count, [&] {
    auto g = std::make_shared<clsGroup>();
    g->ReadProperties(r);
    if (r.Failed()) return;
    if (gAccounts.FindIndex(g->GroupAccountKey) == -1) return Losses.Mailbox();
    // A group directly below its mailbox has the mailbox key as its folder, which gFolders need
    // not know; any other folder key must be found there.
    if (g->GroupFolder != g->GroupAccountKey && gFolders.FindIndex(g->GroupFolder) == -1) return Losses.Folder();
    // Add also answers false when a listener refuses the group, so a refusal fails the read just
    // as a taken key does.
    if (!Add(g)) r.Fail();
  });
  if (r.Failed()) ReadOK = 0;
  CheckStoreEnd(*this, r);
}

void clsGroups::ReadProperties() { ReadStore(*this, gDataPath + "Groups.dat"); }

void clsGroups::Clear() {
  mItems.Clear();
  ReadOK = 1;
}

}  // namespace vt
