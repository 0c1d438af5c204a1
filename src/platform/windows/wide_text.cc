#include "platform/windows/wide_text.h"

#include <windows.h>

namespace kelvoma::platform {
namespace {

UINT systemCodePage(CodePage page) { return page == CodePage::utf8 ? CP_UTF8 : CP_OEMCP; }

}  // namespace

std::wstring wideFromBytes(std::string_view bytes, CodePage page) {
  if (bytes.empty()) return {};
  const UINT codePage = systemCodePage(page);
  const int size = static_cast<int>(bytes.size());
  int length = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) MultiByteToWideChar(codePage, 0, bytes.data(), size, wide.data(), length);
  return wide;
}

std::string bytesFromWide(std::wstring_view text, CodePage page) {
  if (text.empty()) return {};
  const UINT codePage = systemCodePage(page);
  const int size = static_cast<int>(text.size());
  int length = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
  if (length > 0)
    WideCharToMultiByte(codePage, 0, text.data(), size, bytes.data(), length, nullptr, nullptr);
  return bytes;
}

}  // namespace kelvoma::platform
