#include "platform/windows/printer.h"

#include <winspool.h>

#include <string>

#include "platform/windows/error_table.h"

namespace kelvoma::platform {

ErrorNumber SpoolerPrinter::startJob() {
  DWORD length = 0;
  GetDefaultPrinterW(nullptr, &length);
  if (length == 0) return printerErrorNumber(GetLastError());  // no default printer
  std::wstring name(length, L'\0');
  if (!GetDefaultPrinterW(name.data(), &length)) return printerErrorNumber(GetLastError());
  name.resize(length > 0 ? length - 1 : 0);
  if (!OpenPrinterW(name.data(), &printer_, nullptr)) {
    printer_ = nullptr;
    return printerErrorNumber(GetLastError());
  }
  wchar_t document[] = L"kelvoma";
  wchar_t raw[] = L"RAW";
  DOC_INFO_1W job{document, nullptr, raw};
  if (StartDocPrinterW(printer_, 1, reinterpret_cast<BYTE*>(&job)) == 0) {
    DWORD code = GetLastError();
    ClosePrinter(printer_);
    printer_ = nullptr;
    return printerErrorNumber(code);
  }
  inJob_ = true;
  StartPagePrinter(printer_);
  return 0;
}

ErrorNumber SpoolerPrinter::write(std::string_view bytes) {
  if (!inJob_) {
    if (ErrorNumber error = startJob()) return error;
  }
  while (!bytes.empty()) {
    DWORD put = 0;
    if (!WritePrinter(printer_, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size()),
                      &put) ||
        put == 0)
      return printerErrorNumber(GetLastError());
    bytes.remove_prefix(put);
  }
  return 0;
}

ErrorNumber SpoolerPrinter::close() {
  ErrorNumber error = 0;
  if (inJob_) {
    EndPagePrinter(printer_);
    if (!EndDocPrinter(printer_)) error = printerErrorNumber(GetLastError());
    inJob_ = false;
  }
  if (printer_) ClosePrinter(printer_);
  printer_ = nullptr;
  return error;
}

}  // namespace kelvoma::platform
