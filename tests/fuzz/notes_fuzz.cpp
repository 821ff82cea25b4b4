// Notes.dat reader: whatever it keeps writes back and reads again to the same notes.
#include "tests/fuzz/message_stores_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz2::SetUpOnce();
  gNotes.Clear();
  vt::StoreReader r(fuzz2::Bytes(data, size));
  gNotes.Decode(r);
  int32_t n = gNotes.count();
  for (int32_t i = 1; i <= n; ++i) {
    gNotes.Item(i)->GetSortString();
    gNotes.Item(i)->GetDates();
    gNotes.Item(i)->GetTimes();
    vt::RichTextToPlain(gNotes.Item(i)->NoteText);
  }
  vt::StoreWriter w;
  (void)gNotes.Encode(w);
  gNotes.Clear();
  vt::StoreReader again(w.Data());
  gNotes.Decode(again);
  if (gNotes.count() != n || gNotes.ReadOK != 1) __builtin_trap();
  return 0;
}
