// Contact groups: the group record with its members, the collection gGroups and its
// store Groups.dat.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "records/collection_events.h"
#include "records/store_file.h"

namespace vt {

class clsGroupItem {
 public:
  std::string ContactKey;
  void WriteProperties(StoreWriter& w) const { w.IStr(ContactKey); }
};

class clsGroupItems : public NestedList<clsGroupItem> {
 public:
  // The member block: Long count, then each ContactKey as IStr.
  void WriteProperties(StoreWriter& w) const;
  void ReadProperties(StoreReader& r);
};

class clsGroup {
 public:
  std::string GroupKey;
  std::string GroupFolder;
  std::string GroupAccountKey;
  std::string GroupName;
  int16_t GroupFavorite = 0;
  clsGroupItems GroupItems;

  void WriteProperties(StoreWriter& w) const;
  void ReadProperties(StoreReader& r);
  // The member's ContactKey (1-based); "" outside the list.
  std::string GetKey(int32_t index) const;
  // The member's contact's address; "" when the contact does not exist.
  std::string GetAddress(int32_t index) const;
  // Removes the first member with exactly this contact key.
  void RemoveContact(const std::string& contactKey);
  // Non-empty member addresses joined by "; ".
  std::string GetAddresses() const;
  // Addresses of the members whose contact uses this program, joined by "; ".
  std::string GetMessagingAddresses() const;
};

class clsGroups {
 public:
  static constexpr int16_t kVersion = 1;

  KeyedList<clsGroup> mItems;
  int16_t ReadOK = 1;
  LoadLosses Losses;  // records the last read left out
  // Told of every group added, edited and removed (the contacts panes follow them).
  CollectionEvents<clsGroup> events;

  // Files the group and tells the listeners. False when the key is taken (no one is
  // told) or a listener refused it.
  bool Add(std::shared_ptr<clsGroup> group);
  std::shared_ptr<clsGroup> Item(int32_t position) const { return mItems.Item(position); }
  std::shared_ptr<clsGroup> Item(const std::string& key) const { return mItems.Item(key); }
  int32_t count() const { return mItems.count(); }
  void Remove(const std::string& key);
  // Tells the listeners that the group of that key was edited (nothing when none).
  void Changed(const std::string& key) const;
  // The contact leaves every group once.
  void RemoveContact(const std::string& contactKey);
  int32_t FindIndex(const std::string& key) const { return mItems.IndexOf(key); }

  [[nodiscard]] bool WriteProperties() const;
  void ReadProperties();
  void Encode(StoreWriter& w) const;
  void Decode(StoreReader& r);
  void Clear();
};

}  // namespace vt
