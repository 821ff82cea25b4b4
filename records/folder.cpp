/*
 * Keeps the folders in a keyed list and turns them into the records of Folders.dat and back. A
 * load files its records through Add, so the listeners hear of loaded folders as well. The nesting
 * is kept by the window settings: a save asks them for each parent key, and a load hands the
 * folders over once all are filed. The mailboxes have to be loaded first, since a folder whose
 * mailbox is unknown is left out.
 */
#include "records/folder.h"

#include "base/globals.h"
#include "records/globals.h"
#include "records/window_settings.h"

namespace vt {

void clsFolder::WriteProperties(StoreWriter& w) const {
  w.LStr(folderKey);
  w.LStr(FolderAccount);
  w.LStr(folderName);
  w.LStr(FolderFilterTo);
  w.LStr(FolderFilterFrom);
  w.LStr(FolderFilterSubject);
  w.LStr(FolderFilterBody);
  w.Flag(FolderJunk);
  w.Flag(FolderDrafts);
  w.Flag(FolderSent);
  w.Flag(FolderMatchContacts);
  w.Flag(FolderForwardSend);
  w.LStr(FolderForward);
  w.Flag(FolderForwardNoAttachments);
  w.Flag(FolderForwardHeaders);
  w.Flag(FolderCollapsed);
  w.Flag(FolderFlashIcon);
  w.Flag(FolderAlert);
  // Asked of the window settings at this moment; FolderParentKey, which a read fills, is not what
  // gets written.
  w.LStr(GetParentKey());
  w.Flag(FolderMessageUse);
  w.LStr(FolderMessageText);
  w.Flag(FolderSubfolders);
  w.Flag(FolderAllowLinks);
}

// Fields come in the order of WriteProperties. For a field newer than the file nothing is read,
// because one read too many would shift all that follow.
void clsFolder::ReadProperties(StoreReader& r, int16_t v) {
  auto flag = [&](int16_t since, int16_t def) { return v >= since ? r.Flag() : def; };
  auto text = [&](int16_t since) { return v >= since ? r.LStr() : std::string(); };
  folderKey = r.LStr();
  FolderAccount = r.LStr();
  folderName = r.LStr();
  FolderFilterTo = r.LStr();
  FolderFilterFrom = r.LStr();
  FolderFilterSubject = r.LStr();
  FolderFilterBody = r.LStr();
  FolderJunk = r.Flag();
  FolderDrafts = r.Flag();
  FolderSent = r.Flag();
  FolderMatchContacts = r.Flag();
  FolderForwardSend = flag(6, 0);
  FolderForward = r.LStr();
  if (v < 6) FolderForwardSend = FolderForward.empty() ? 0 : 1;
  FolderForwardNoAttachments = r.Flag();
  FolderForwardHeaders = flag(13, 1);
  // Version 13 files hold this flag, so it is read to stay in step, but its value gives way to 1.
  if (v == 13) FolderForwardHeaders = 1;
  FolderCollapsed = r.Flag();
  int16_t flash = r.Flag();
  // The stored flag is ignored up to version 6 and inverted in 8 and 9: a stored 1 becomes 0
  // there, but stays 1 in version 7 and from 10 on.
  if (v <= 6) {
    FolderFlashIcon = 1;
  } else if (v == 8 || v == 9) {
    FolderFlashIcon = flash == 1 ? 0 : 1;
  } else {
    FolderFlashIcon = flash;
  }
  FolderAlert = flag(2, 0);
  FolderParentKey = text(3);
  FolderMessageUse = flag(4, 0);
  FolderMessageText = text(4);
  FolderSubfolders = flag(5, 0);
  // Versions 5 to 8 store the flag too; it is read past and its value dropped.
  if (v < 9) FolderSubfolders = 0;
  FolderAllowLinks = flag(11, 0);
  if (FolderJunk == 1) folderName = "Trash";
}

std::string clsFolder::GetParentKey() const { return windowSettings().FolderParent(folderKey); }

bool clsFolders::Add(std::shared_ptr<clsFolder> folder) {
  if (!folder) return false;
  if (!mItems.Add(folder, folder->folderKey)) return false;
  events.NotifyAdded(*folder);
  return true;
}

void clsFolders::Remove(const std::string& key) {
  auto folder = mItems.Item(key);
  if (!folder) return;
  // Told before the removal, while the folder can still be found in the list.
  events.NotifyRemoving(*folder);
  mItems.Remove(key);
}

std::string clsFolders::FindJunkFolder(const std::string& accountKey) const {
  std::string found;
  bool done = false;
  // The walk does not stop at a match, so done keeps a later Trash folder from replacing the
  // first.
  mItems.ForEach([&](const std::shared_ptr<clsFolder>& f) {
    if (!done && f && f->FolderAccount == accountKey && f->FolderJunk == 1) {
      found = f->folderKey;
      done = true;
    }
  });
  return found;
}

void clsFolders::Encode(StoreWriter& w) const {
  w.Integer(kVersion);
  w.Long(count());
  mItems.ForEach([&](const std::shared_ptr<clsFolder>& f) {
    if (f) f->WriteProperties(w);
  });
  w.LStr(windowSettings().SelectedFolder());
}

bool clsFolders::WriteProperties() const { return WriteStore(*this, gDataPath + "Folders.dat"); }

std::string clsFolders::Decode(StoreReader& r) {
  auto head = ReadStoreHead(*this, r);
  if (!head || head->count <= 0) return "";
  const int16_t version = head->version;
  mItems.Reserve(RecordsToReserve(r, head->count));
  ReadRecords(r, head->count, [&] {
    auto f = std::make_shared<clsFolder>();
    f->ReadProperties(r, version);
    if (r.Failed()) return;
    // Counted and left out while the other records still load; a key that is already taken fails
    // the whole read instead.
    if (gAccounts.FindIndex(f->FolderAccount) == -1) return Losses.Mailbox();
    if (!Add(f)) r.Fail();
  });
  if (r.Failed()) {
    ReadOK = 0;
    return "";
  }
  // A parent that names neither a folder of the store nor a mailbox was never written: the
  // folder stays below its mailbox, and the next save would write that over the damaged key.
  mItems.ForEach([&](const std::shared_ptr<clsFolder>& f) {
    if (f && !f->FolderParentKey.empty() && !mItems.Exists(f->FolderParentKey) &&
        gAccounts.FindIndex(f->FolderParentKey) == -1)
      Losses.Other();
  });
  windowSettings().FoldersRead(*this);
  if (version < 12) return "";
  std::string selected = r.LStr();
  if (r.Failed()) {
    ReadOK = 0;
    return "";
  }
  CheckStoreEnd(*this, r);
  return selected;
}

std::string clsFolders::ReadProperties() { return ReadStore(*this, gDataPath + "Folders.dat"); }

void clsFolders::Clear() {
  mItems.Clear();
  ReadOK = 1;
}

}  // namespace vt
