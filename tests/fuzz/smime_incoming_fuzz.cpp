// Feeds arbitrary bytes to the receive side of S/MIME and to the raw header helpers the
// transport uses on server data: nothing may crash, and a message without S/MIME layers
// comes back unchanged.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/mail/smime.h"
#include "platform/mail/transport_mime.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool once = [] {
    setenv("XDG_CONFIG_HOME", "/nonexistent-veltrane-fuzz", 1);  // empty certificate stores
    return true;
  }();
  (void)once;
  std::string in(reinterpret_cast<const char*>(data), size);
  vt::SmimeReceiveResult r;
  std::string out = vt::SmimeProcessIncoming(in, r);
  if (!r.SignedOnReceipt && !r.EncryptedOnReceipt && out != in) std::abort();
  if (r.SignaturesValidFlag && !r.SignedOnReceipt) std::abort();
  std::string sink = vt::mailwire::HeaderValue(in, "Content-Type");
  std::string removed = vt::mailwire::RemoveHeader(in, "Bcc");
  if (removed.size() > in.size()) std::abort();
  if (!vt::mailwire::HeaderValue(removed, "Bcc").empty()) std::abort();
  (void)vt::mailwire::ToCrlf(in);
  return 0;
}
