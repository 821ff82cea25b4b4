#include "transfer/server_accounts.h"

#include "base/globals.h"
#include "records/store_file.h"

namespace vt {

std::shared_ptr<clsAccount> clsServerAccounts::Item(int32_t index) const {
  if (index < 1 || index > count()) return nullptr;
  return items_[static_cast<std::size_t>(index - 1)];
}

int32_t clsServerAccounts::FindIndex(const std::string& key) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (items_[i] && items_[i]->AccountKey == key) return static_cast<int32_t>(i + 1);
  return -1;
}

void clsServerAccounts::ReadProperties(int32_t& pollInterval) {
  StoreReader r;
  if (!r.Open(gDataPath + "Accounts.dat")) return;
  int16_t version = r.Integer();
  int32_t n = r.Long();
  if (r.Failed()) return;
  if (n > kMaxRecords) n = kMaxRecords;
  // Each record is kept with whatever its reader got, as the client's reader does; a
  // record stream that broke off leaves the trailer unreadable.
  ReadRecords(r, n, [&] {
    auto a = std::make_shared<clsAccount>();
    a->ReadProperties(r, version);
    if (r.Failed() && a->AccountKey.empty()) return;
    Add(std::move(a));
  });
  if (r.Failed()) return;
  if (version >= 14) {
    int32_t interval = 15000;
    if (version >= 15)
      interval = r.Long();
    else
      r.Integer();
    if (r.Failed()) return;
    if (interval < 5000 || interval > 60000) interval = 15000;
    pollInterval = interval;
  }
  // The date and the reserved value that end the file are not used here.
}

}  // namespace vt
