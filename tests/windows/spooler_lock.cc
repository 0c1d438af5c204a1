// A test helper that stands for a program of the same wine prefix in the
// middle of loading the print spooler's library: it holds the lock that
// wine's winspool.drv takes while it loads (every other program that loads
// it waits for that lock without a bound) until it is told to let go.
//   spooler_lock HELD RELEASE   takes the lock, makes the file HELD, and
//                               lets go once the file RELEASE exists (or
//                               after ten minutes, against a test that died)
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  HANDLE lock = CreateMutexW(nullptr, TRUE, L"__WINE_WINSPOOL_MUTEX__");
  if (!lock) return 1;
  // A program that loaded the spooler before keeps the lock in being (not
  // held) while it runs: then it is taken as every later loader takes it.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    const DWORD taken = WaitForSingleObject(lock, 600 * 1000);
    if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) return 1;
  }
  HANDLE held = CreateFileW(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  if (held == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(held);
  for (int waited = 0; waited < 600 * 10; ++waited) {
    if (GetFileAttributesW(argv[2]) != INVALID_FILE_ATTRIBUTES) break;
    Sleep(100);
  }
  ReleaseMutex(lock);
  CloseHandle(lock);
  return 0;
}
