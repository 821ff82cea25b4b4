// SpamLog.dat reader: at most 500 entries, and they write back and read again the same.
#include "tests/fuzz/message_stores_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz2::SetUpOnce();
  gSpamLogs.Clear();
  vt::StoreReader r(fuzz2::Bytes(data, size));
  gSpamLogs.Decode(r);
  int32_t n = gSpamLogs.count();
  if (n > vt::clsSpamLogs::kLimit) __builtin_trap();
  vt::StoreWriter w;
  (void)gSpamLogs.Encode(w);
  gSpamLogs.Clear();
  vt::StoreReader again(w.Data());
  gSpamLogs.Decode(again);
  if (gSpamLogs.count() != n || gSpamLogs.ReadOK != 1) __builtin_trap();
  return 0;
}
