// The quarantine log: one entry per rejected message, each with its Spam<key>.xml file,
// kept at 500 entries; stored in SpamLog.dat.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/store_file.h"

namespace vt {

class clsSpamlog {
 public:
  std::string SpamAccount;
  std::string SpamDate;  // display text: short date, a space, medium time
  std::string SpamFrom;
  std::string SpamTo;
  std::string SpamSubject;
  std::string SpamReason;
  int16_t SpamLevel = 0;    // 1 spam, 2 an attachment type known to spread viruses
  std::string SpamXMLFile;  // "Spam" & key & ".xml", relative to the data folder

  void WriteProperties(StoreWriter& w) const;
  void ReadProperties(StoreReader& r, int16_t v);
};

class clsSpamLogs {
 public:
  static constexpr int16_t kVersion = 4;
  static constexpr int32_t kLimit = 500;
  int16_t ReadOK = 0;
  LoadLosses Losses;  // records the last read left out

  // Appends the entry; past 500 entries the oldest leaves with its quarantined file.
  void Add(std::shared_ptr<clsSpamlog> entry);
  // 1-based; nullptr outside 1..count.
  std::shared_ptr<clsSpamlog> Item(int32_t index) const;
  // Removes the first entry of that file (case counts) and deletes the file.
  void Remove(const std::string& xmlFile);
  int32_t count() const { return static_cast<int32_t>(mItems.size() - first_); }
  void Clear() {
    mItems.clear();
    first_ = 0;
  }
  [[nodiscard]] bool WriteProperties() const;
  void ReadProperties();
  void Encode(StoreWriter& w) const;
  void Decode(StoreReader& r);

 private:
  void Compact();
  // Oldest first; the entries before first_ have left the log already.
  std::vector<std::shared_ptr<clsSpamlog>> mItems;
  std::size_t first_ = 0;
};

}  // namespace vt
