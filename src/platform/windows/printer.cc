#include "platform/windows/printer.h"

#include <winspool.h>

#include <string>

#include "platform/windows/error_table.h"

namespace kelvoma::platform {
namespace {

/// The spooler's calls the print echo makes, from winspool.drv loaded on
/// the first echoed byte, never at the program's start: loading it is no
/// small thing (under wine it takes a lock that every program of the
/// prefix starting at the same time waits for without a bound, and asks
/// CUPS for its printers), and a run that never prints, a check and the
/// options have no business waiting for it.
struct SpoolerCalls {
  decltype(&GetDefaultPrinterW) getDefaultPrinter = nullptr;
  decltype(&OpenPrinterW) openPrinter = nullptr;
  decltype(&StartDocPrinterW) startDocPrinter = nullptr;
  decltype(&StartPagePrinter) startPagePrinter = nullptr;
  decltype(&WritePrinter) writePrinter = nullptr;
  decltype(&EndPagePrinter) endPagePrinter = nullptr;
  decltype(&EndDocPrinter) endDocPrinter = nullptr;
  decltype(&ClosePrinter) closePrinter = nullptr;
  DWORD failure = 0;  // why they are missing, when they are
};

/// A call of `library` by its name, as the type of its declaration.
template <typename Call>
Call callOf(HMODULE library, const char* name) {
  // Through the one function type every other may be cast from and back.
  return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

SpoolerCalls loadSpoolerCalls() {
  SpoolerCalls calls;
  // From the system's directory only: the current directory is the list's,
  // and what lies in it is no library of ours.
  HMODULE library = LoadLibraryExW(L"winspool.drv", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library) {
    const DWORD code = GetLastError();
    calls.failure = code != 0 ? code : ERROR_MOD_NOT_FOUND;
    return calls;
  }
  calls.getDefaultPrinter =
      callOf<decltype(calls.getDefaultPrinter)>(library, "GetDefaultPrinterW");
  calls.openPrinter = callOf<decltype(calls.openPrinter)>(library, "OpenPrinterW");
  calls.startDocPrinter = callOf<decltype(calls.startDocPrinter)>(library, "StartDocPrinterW");
  calls.startPagePrinter = callOf<decltype(calls.startPagePrinter)>(library, "StartPagePrinter");
  calls.writePrinter = callOf<decltype(calls.writePrinter)>(library, "WritePrinter");
  calls.endPagePrinter = callOf<decltype(calls.endPagePrinter)>(library, "EndPagePrinter");
  calls.endDocPrinter = callOf<decltype(calls.endDocPrinter)>(library, "EndDocPrinter");
  calls.closePrinter = callOf<decltype(calls.closePrinter)>(library, "ClosePrinter");
  if (!calls.getDefaultPrinter || !calls.openPrinter || !calls.startDocPrinter ||
      !calls.startPagePrinter || !calls.writePrinter || !calls.endPagePrinter ||
      !calls.endDocPrinter || !calls.closePrinter) {
    calls = SpoolerCalls{};
    calls.failure = ERROR_PROC_NOT_FOUND;
  }
  // Kept loaded to the program's end: a job may be open until then.
  return calls;
}

/// The calls, loaded once, on the first print job.
const SpoolerCalls& spooler() {
  static const SpoolerCalls calls = loadSpoolerCalls();
  return calls;
}

}  // namespace

ErrorNumber SpoolerPrinter::startJob() {
  const SpoolerCalls& calls = spooler();
  if (calls.failure != 0) return printerErrorNumber(calls.failure);
  DWORD length = 0;
  calls.getDefaultPrinter(nullptr, &length);
  if (length == 0) return printerErrorNumber(GetLastError());  // no default printer
  std::wstring name(length, L'\0');
  if (!calls.getDefaultPrinter(name.data(), &length)) return printerErrorNumber(GetLastError());
  name.resize(length > 0 ? length - 1 : 0);
  if (!calls.openPrinter(name.data(), &printer_, nullptr)) {
    printer_ = nullptr;
    return printerErrorNumber(GetLastError());
  }
  wchar_t document[] = L"kelvoma";
  wchar_t raw[] = L"RAW";
  DOC_INFO_1W job{document, nullptr, raw};
  if (calls.startDocPrinter(printer_, 1, reinterpret_cast<BYTE*>(&job)) == 0) {
    DWORD code = GetLastError();
    calls.closePrinter(printer_);
    printer_ = nullptr;
    return printerErrorNumber(code);
  }
  inJob_ = true;
  calls.startPagePrinter(printer_);
  return 0;
}

ErrorNumber SpoolerPrinter::write(std::string_view bytes) {
  if (!inJob_) {
    if (ErrorNumber error = startJob()) return error;
  }
  const SpoolerCalls& calls = spooler();
  if (calls.failure != 0) return printerErrorNumber(calls.failure);
  while (!bytes.empty()) {
    DWORD put = 0;
    if (!calls.writePrinter(printer_, const_cast<char*>(bytes.data()),
                            static_cast<DWORD>(bytes.size()), &put) ||
        put == 0)
      return printerErrorNumber(GetLastError());
    bytes.remove_prefix(put);
  }
  return 0;
}

ErrorNumber SpoolerPrinter::close() {
  // Nothing was started, and nothing is loaded for it.
  if (!printer_) return 0;
  const SpoolerCalls& calls = spooler();
  if (calls.failure != 0) return 0;
  ErrorNumber error = 0;
  if (inJob_) {
    calls.endPagePrinter(printer_);
    if (!calls.endDocPrinter(printer_)) error = printerErrorNumber(GetLastError());
    inJob_ = false;
  }
  calls.closePrinter(printer_);
  printer_ = nullptr;
  return error;
}

}  // namespace kelvoma::platform
