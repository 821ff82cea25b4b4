// Planner data reader: any bytes read without a crash, nothing kept beyond the input,
// and a file that reads clean keeps exactly the items its header counted.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "notebook/planner.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  int32_t calls = 0;
  vt::PlannerData d = vt::ReadPlannerData(bytes, 45000.0, [&](int32_t i, int32_t n) {
    if (i != ++calls || n < i) __builtin_trap();
  });
  std::size_t kept = 0;
  for (const auto& it : d.items.All()) {
    kept += it->subject.size() + it->RichString.size() + it->Project.size() + it->WebURL.size();
    for (const auto& u : it->colURLs.All()) kept += u->URL.size() + u->name.size();
    vt::PlannerPriority(it->priority);
  }
  // Texts may grow when single bytes become UTF-8, at most threefold.
  if (kept > 3 * size) __builtin_trap();
  // Every item needs at least its fixed fields in the file.
  if (static_cast<std::size_t>(d.items.count()) * 40 > size + 40) __builtin_trap();
  if (d.error.empty() && d.version >= 1 && !d.itemsComplete) __builtin_trap();
  return 0;
}
