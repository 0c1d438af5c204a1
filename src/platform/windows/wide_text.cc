/*
 * Converts between byte strings and UTF-16 in two passes, one that measures the result and one
 * that fills a string of exactly that size. Both byte-to-wide functions share one helper and
 * differ only in the code page.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace kelvoma::platform {
namespace {

std::wstring toWide(UINT codePage, std::string_view text) {
  // Returns early because the API treats a length of 0 as an error.
  if (text.empty()) return {};
  // The explicit length means no terminator is counted: the two UTF-8 bytes C3 A9 measure as 1.
  int length =
      MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0)
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
  return wide;
}

}  // namespace

std::wstring wideFromUtf8(std::string_view text) { return toWide(CP_UTF8, text); }

std::wstring wideFromOem(std::string_view bytes) { return toWide(CP_OEMCP, bytes); }

std::string utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  // A failed measurement gives 0 and so an empty string, which callers cannot tell from empty
  // input.
  std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                        length, nullptr, nullptr);
  return bytes;
}

}  // namespace kelvoma::platform
