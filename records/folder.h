// Folders: the folder record, the collection gFolders and its store Folders.dat. The
// nesting lives in the folder tree; the store keeps each folder's parent key and the
// key of the selected node.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "records/collection_events.h"
#include "records/store_file.h"

namespace vt {

class clsFolder {
 public:
  // Stored fields, in the order of the record.
  std::string folderKey;
  std::string FolderAccount;
  std::string folderName;
  std::string FolderFilterTo;
  std::string FolderFilterFrom;
  std::string FolderFilterSubject;
  std::string FolderFilterBody;
  int16_t FolderJunk = 0;
  int16_t FolderDrafts = 0;
  int16_t FolderSent = 0;
  int16_t FolderMatchContacts = 0;
  int16_t FolderForwardSend = 0;
  std::string FolderForward;
  int16_t FolderForwardNoAttachments = 0;
  int16_t FolderForwardHeaders = 0;
  int16_t FolderCollapsed = 0;
  int16_t FolderFlashIcon = 0;
  int16_t FolderAlert = 0;
  std::string FolderParentKey;
  int16_t FolderMessageUse = 0;
  std::string FolderMessageText;
  int16_t FolderSubfolders = 0;
  int16_t FolderAllowLinks = 0;

  // Working fields, never stored.
  int32_t FolderTempUnreads = 0;
  int32_t FolderTempAlerts = 0;
  int32_t FolderTempFlags = 0;

  // Writes the stored fields; the parent key is taken from the tree at this moment.
  void WriteProperties(StoreWriter& w) const;
  // Reads one record of a file of the given version, with the older files' defaults.
  void ReadProperties(StoreReader& r, int16_t version);

 private:
  std::string GetParentKey() const;
};

class clsFolders {
 public:
  static constexpr int16_t kVersion = 14;

  KeyedList<clsFolder> mItems;
  int16_t ReadOK = 1;
  LoadLosses Losses;  // records the last read left out
  // Told of every folder added and removed (the folder pane follows them).
  CollectionEvents<clsFolder> events;

  // Files the folder and tells the listeners. False when the key is taken.
  bool Add(std::shared_ptr<clsFolder> folder);
  std::shared_ptr<clsFolder> Item(int32_t position) const { return mItems.Item(position); }
  std::shared_ptr<clsFolder> Item(const std::string& key) const { return mItems.Item(key); }
  int32_t count() const { return mItems.count(); }
  void Remove(const std::string& key);
  int32_t FindIndex(const std::string& key) const { return mItems.IndexOf(key); }
  // The key of the mailbox's Trash folder; "" when none.
  std::string FindJunkFolder(const std::string& accountKey) const;

  [[nodiscard]] bool WriteProperties() const;
  // Returns the key of the tree node that was selected when the store was saved.
  std::string ReadProperties();
  void Encode(StoreWriter& w) const;
  std::string Decode(StoreReader& r);
  void Clear();

 private:
  void RestoreParents();
};

}  // namespace vt
