// Feeds arbitrary bytes to the reader of one store file, then writes the store again.
#include "tests/fuzz/store_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vt::StoreReader r = vt::fuzz::ReaderOf(data, size);
  vt::fuzz::ResetWithBase();
  gContacts.Decode(r);
  vt::StoreWriter w;
  (void)gContacts.Encode(w);
  return 0;
}
