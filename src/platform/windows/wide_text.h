// Text between kelvoma's byte strings and the UTF-16 of the Windows API.
// Paths and environment entries travel through the platform interfaces as
// UTF-8; the bytes of the list file (names, the copy command) are in the
// system's OEM code page, as DOS kept them on disk.
#pragma once

#include <string>
#include <string_view>

namespace kelvoma::platform {

std::wstring wideFromUtf8(std::string_view text);
std::string utf8FromWide(std::wstring_view text);
/// The list file's bytes as characters of the OEM code page.
std::wstring wideFromOem(std::string_view bytes);

}  // namespace kelvoma::platform
