// Text between kelvoma's byte strings and the UTF-16 of the Windows API.
// Paths and environment entries travel through the platform interfaces as
// UTF-8; the bytes of the list file (names, the copy command) are in the
// system's OEM code page, as DOS kept them on disk.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvoma::platform {

/// The code pages kelvoma's bytes are in.
enum class CodePage : std::uint8_t {
  utf8,  ///< the platform interfaces' paths and environment entries
  oem,   ///< the system's OEM code page: the list file's bytes
};

std::wstring wideFromBytes(std::string_view bytes, CodePage page);
std::string bytesFromWide(std::wstring_view text, CodePage page);

inline std::wstring wideFromUtf8(std::string_view text) {
  return wideFromBytes(text, CodePage::utf8);
}
inline std::string utf8FromWide(std::wstring_view text) {
  return bytesFromWide(text, CodePage::utf8);
}
/// The list file's bytes as characters of the OEM code page.
inline std::wstring wideFromOem(std::string_view bytes) {
  return wideFromBytes(bytes, CodePage::oem);
}
inline std::string oemFromWide(std::wstring_view text) {
  return bytesFromWide(text, CodePage::oem);
}

}  // namespace kelvoma::platform
