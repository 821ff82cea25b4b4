// The transfer program's list of mailboxes, read afresh from Accounts.dat at every poll
// cycle with the client's own record reader.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/account.h"

namespace vt {

class clsServerAccounts {
 public:
  // The record at the 1-based index; nullptr outside 1..count.
  std::shared_ptr<clsAccount> Item(int32_t index) const;
  // The first index whose AccountKey equals the key exactly; -1 when none.
  int32_t FindIndex(const std::string& key) const;
  int32_t count() const { return static_cast<int32_t>(items_.size()); }
  void Add(std::shared_ptr<clsAccount> account) { items_.push_back(std::move(account)); }

  // Fills the list from gDataPath/Accounts.dat. The polling interval of the trailer
  // (5000..60000, else 15000) replaces pollInterval only when the trailer's interval was
  // read; a file older than version 14 leaves it alone. A file that fails part-way keeps
  // the records read before the failure. Nothing is reported.
  void ReadProperties(int32_t& pollInterval);

  // The largest record count taken from one file.
  static constexpr int32_t kMaxRecords = 100000;

 private:
  std::vector<std::shared_ptr<clsAccount>> items_;
};

}  // namespace vt
