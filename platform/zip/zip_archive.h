// Zip archives in memory: reading within a budget (received zips are hostile input) and
// writing. Entry names that come out are reduced to bare file names by the caller.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

// Limits for unpacking received archives. Past any of them the archive counts as a zip bomb.
struct ZipBudget {
  uint64_t maxTotalBytes = 200ull << 20;  // bytes unpacked in all
  uint32_t maxEntries = 2000;             // files in one archive
  int maxDepth = 20;                      // zips inside zips
};

struct ZipEntry {
  std::string name;  // the name stored in the archive (may hold folders)
  std::string data;
};

enum class ZipResult { Ok, NotAZip, Damaged, OverBudget, Failed };

// Reads every file entry (folders skipped). bytesUsed is raised by the bytes unpacked and
// checked against budget.maxTotalBytes (pass the running total to budget several archives
// together). Encrypted entries count as damaged.
ZipResult ReadZip(std::string_view archive, const ZipBudget& budget, uint64_t& bytesUsed,
                  std::vector<ZipEntry>& out);

// Writes the entries as one archive (deflated); false on failure.
bool WriteZip(const std::vector<ZipEntry>& entries, std::string& archive);

}  // namespace vt
