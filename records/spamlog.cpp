/*
 * Keeps a log of spam entries with a size limit and stores it in SpamLog.dat. Entries join at the
 * back; past kLimit the oldest one leaves by moving first_ forward, and Compact later frees the
 * emptied slots. An entry that leaves through Add or Remove takes its data file with it. Slots
 * before first_ hold null, so loops must start at first_.
 */
#include "records/spamlog.h"

#include "base/globals.h"
#include "records/record_text.h"

namespace vt {

void clsSpamlog::WriteProperties(StoreWriter& w) const {
  w.LStr(SpamAccount);
  w.LStr(SpamDate);
  w.LStr(SpamFrom);
  w.LStr(SpamTo);
  w.LStr(SpamSubject);
  w.LStr(SpamReason);
  w.Integer(SpamLevel);
  w.LStr(SpamXMLFile);
}

// Older files lack some fields, which keep their defaults: a version 2 record has SpamLevel but
// neither SpamAccount nor SpamXMLFile.
void clsSpamlog::ReadProperties(StoreReader& r, int16_t v) {
  if (v >= 4) SpamAccount = r.LStr();
  SpamDate = r.LStr();
  SpamFrom = r.LStr();
  SpamTo = r.LStr();
  SpamSubject = r.LStr();
  SpamReason = r.LStr();
  if (v >= 2) SpamLevel = r.Integer();
  if (v >= 3) SpamXMLFile = r.LStr();
}

void clsSpamLogs::Compact() {
  // Drops the slots of entries that left at the front once they are many.
  if (first_ > 1024 && first_ * 2 > mItems.size()) {
    mItems.erase(mItems.begin(), mItems.begin() + static_cast<std::ptrdiff_t>(first_));
    first_ = 0;
  }
}

void clsSpamLogs::Add(std::shared_ptr<clsSpamlog> entry) {
  if (!entry) return;
  mItems.push_back(std::move(entry));
  if (count() > kLimit) {
    // This reference must not be used after Compact, which may shift the slots.
    auto& oldest = mItems[first_];
    DeleteDataFile(oldest->SpamXMLFile);
    oldest.reset();
    ++first_;
    Compact();
  }
}

std::shared_ptr<clsSpamlog> clsSpamLogs::Item(int32_t index) const {
  if (index < 1 || index > count()) return nullptr;
  return mItems[first_ + static_cast<std::size_t>(index - 1)];
}

void clsSpamLogs::Remove(const std::string& xmlFile) {
  for (std::size_t i = first_; i < mItems.size(); ++i) {
    if (mItems[i]->SpamXMLFile == xmlFile) {
      DeleteDataFile(mItems[i]->SpamXMLFile);
      mItems.erase(mItems.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

void clsSpamLogs::Encode(StoreWriter& w) const {
  w.Integer(kVersion);
  w.Long(count());
  for (std::size_t i = first_; i < mItems.size(); ++i) mItems[i]->WriteProperties(w);
}

bool clsSpamLogs::WriteProperties() const { return WriteStore(*this, gDataPath + "SpamLog.dat"); }

void clsSpamLogs::Decode(StoreReader& r) {
  auto head = ReadStoreHead(*this, r);
  if (!head) return;
  ReadRecords(r, head->count, [&] {
    auto e = std::make_shared<clsSpamlog>();
    e->ReadProperties(r, head->version);
    // Going through Add applies the limit on loading too: surplus oldest entries leave and their
    // files are deleted.
    if (!r.Failed()) Add(e);
  });
  if (r.Failed()) ReadOK = 0;
  CheckStoreEnd(*this, r);
}

void clsSpamLogs::ReadProperties() { ReadStore(*this, gDataPath + "SpamLog.dat"); }

}  // namespace vt
