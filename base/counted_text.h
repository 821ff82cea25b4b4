// The counted-text file: a 32-bit little-endian byte count N, then N bytes of text. The
// control files between the client and the transfer program are written in it.
#pragma once
#include <string>
#include <string_view>

namespace modTools {

std::string EncodeCountedText(std::string_view text);
// Written whole or not at all (AtomicWriteFile). True on success.
[[nodiscard]] bool WriteCountedText(const std::string& text, const std::string& path);
// "" when the file is missing, N <= 0 or the file is shorter than its count.
std::string ReadCountedText(const std::string& path);

}  // namespace modTools
