/*
 * Puts a byte count before a text on writing, and checks it against the bytes present on reading.
 */
#include "base/counted_text.h"

#include <cstdint>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "base/text.h"

namespace modTools {

std::string EncodeCountedText(std::string_view text) {
  std::string out;
  auto n = static_cast<uint32_t>(text.size());
  out.reserve(4 + text.size());
  // Low byte first on any machine: 258 bytes of text give 02 01 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  out.append(text);
  return out;
}

bool WriteCountedText(const std::string& text, const std::string& path) {
  return AtomicWriteFile(path, EncodeCountedText(text));
}

std::string ReadCountedText(const std::string& path) {
  if (FileExists(path) != 1) return "";
  std::string bytes;
  if (!ReadAllBytes(path, bytes, kMaxTextFileBytes) || bytes.size() < 4) return "";
  // Where char is signed, a byte from 0x80 up would otherwise sign-extend over the higher bytes.
  auto u = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])); };
  auto n = static_cast<int32_t>(u(0) | (u(1) << 8) | (u(2) << 16) | (u(3) << 24));
  // The size check above keeps the subtraction from wrapping; bytes past the count are ignored.
  if (n <= 0 || static_cast<std::size_t>(n) > bytes.size() - 4) return "";
  return vt::DecodeStoredText(std::string_view(bytes).substr(4, static_cast<std::size_t>(n)));
}

}  // namespace modTools
