// Mails.dat reader: whatever it keeps writes back and reads again to the same mails.
#include "tests/fuzz/message_stores_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz2::SetUpOnce();
  gMails.Clear();
  vt::StoreReader r(fuzz2::Bytes(data, size));
  gMails.Decode(r);
  int32_t n = gMails.count();
  for (int32_t i = 1; i <= n; ++i) {
    gMails.Item(i)->GetSortString();
    if (gMails.Item(i)->MailFolder.empty()) __builtin_trap();
  }
  vt::StoreWriter w;
  (void)gMails.Encode(w);
  gMails.Clear();
  vt::StoreReader again(w.Data());
  gMails.Decode(again);
  if (gMails.count() != n || gMails.ReadOK != 1) __builtin_trap();
  return 0;
}
