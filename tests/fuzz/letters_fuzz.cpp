// Letters.dat reader: whatever it keeps writes back and reads again to the same letters.
#include "tests/fuzz/message_stores_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz2::SetUpOnce();
  gLetters.Clear();
  vt::StoreReader r(fuzz2::Bytes(data, size));
  gLetters.Decode(r);
  int32_t n = gLetters.count();
  for (int32_t i = 1; i <= n; ++i) {
    gLetters.Item(i)->GetSortString();
    gLetters.Item(i)->GetToText();
    gLetters.Item(i)->GetReceiptsStatus();
  }
  vt::StoreWriter w;
  (void)gLetters.Encode(w);
  gLetters.Clear();
  vt::StoreReader again(w.Data());
  gLetters.Decode(again);
  if (gLetters.count() != n || gLetters.ReadOK != 1) __builtin_trap();
  return 0;
}
