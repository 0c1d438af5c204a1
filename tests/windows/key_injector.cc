// A test helper for the Windows console: puts key events into the input
// buffer of the console it shares with the program under test, as if they
// were typed, for keys a terminal cannot send (Pause). Each step waits for
// a file of the current directory to appear, then types its keys and
// creates "<file>.done":
//   key_injector STEP...   where STEP is FILE=KEYS, KEYS a list of
//   "pause", "ctrl-p", "enter" or single letters separated by commas, and
//   "taken", which waits until the program has taken every event out of the
//   input buffer.
// It gives up after five minutes without its file or an empty buffer.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

INPUT_RECORD keyEvent(WORD virtualKey, WCHAR character, bool down, DWORD state) {
  INPUT_RECORD event{};
  event.EventType = KEY_EVENT;
  event.Event.KeyEvent.bKeyDown = down;
  event.Event.KeyEvent.wRepeatCount = 1;
  event.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  event.Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtualKey, 0));
  event.Event.KeyEvent.uChar.UnicodeChar = character;
  event.Event.KeyEvent.dwControlKeyState = state;
  return event;
}

void type(HANDLE input, const std::string& key) {
  std::vector<INPUT_RECORD> events;
  if (key == "pause") {
    events = {keyEvent(VK_PAUSE, 0, true, 0), keyEvent(VK_PAUSE, 0, false, 0)};
  } else if (key == "ctrl-p") {
    events = {keyEvent('P', 0x10, true, LEFT_CTRL_PRESSED),
              keyEvent('P', 0x10, false, LEFT_CTRL_PRESSED)};
  } else if (key == "enter") {
    events = {keyEvent(VK_RETURN, L'\r', true, 0), keyEvent(VK_RETURN, L'\r', false, 0)};
  } else {
    WCHAR c = static_cast<WCHAR>(key[0]);
    WORD virtualKey = static_cast<WORD>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    events = {keyEvent(virtualKey, c, true, 0), keyEvent(virtualKey, c, false, 0)};
  }
  DWORD written = 0;
  WriteConsoleInputW(input, events.data(), static_cast<DWORD>(events.size()), &written);
}

// The bound of each wait, in looks 10 ms apart (at least five minutes).
constexpr int kLooks = 30000;

bool waitForFile(const std::string& name) {
  for (int look = 0; look < kLooks; ++look) {
    if (GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    Sleep(10);
  }
  return false;
}

bool waitUntilTaken(HANDLE input) {
  for (int look = 0; look < kLooks; ++look) {
    DWORD count = 0;
    if (GetNumberOfConsoleInputEvents(input, &count) && count == 0) return true;
    Sleep(10);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (input == INVALID_HANDLE_VALUE) return 2;
  for (int at = 1; at < argc; ++at) {
    std::string step = argv[at];
    std::size_t equals = step.find('=');
    if (equals == std::string::npos || !waitForFile(step.substr(0, equals))) return 1;
    std::string keys = step.substr(equals + 1);
    for (std::size_t start = 0; start <= keys.size();) {
      std::size_t comma = keys.find(',', start);
      if (comma == std::string::npos) comma = keys.size();
      const std::string key = keys.substr(start, comma - start);
      if (key == "taken" && !waitUntilTaken(input)) return 1;
      if (key != "taken" && !key.empty()) type(input, key);
      start = comma + 1;
    }
    std::string done = step.substr(0, equals) + ".done";
    if (FILE* mark = std::fopen(done.c_str(), "w")) std::fclose(mark);
  }
  return 0;
}
