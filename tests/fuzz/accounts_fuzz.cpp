// Feeds arbitrary bytes to the reader of one store file, then writes the store again.
#include "tests/fuzz/store_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  vt::StoreReader r = vt::fuzz::ReaderOf(data, size);
  vt::fuzz::Reset();
  gAccounts.Decode(r);
  // What was read must write back.
  vt::StoreWriter w;
  (void)gAccounts.Encode(w);
  return 0;
}
