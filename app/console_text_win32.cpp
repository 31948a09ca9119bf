#include <windows.h>

#include "app/console_text.h"
#include "storage/win32/win32_text.h"

namespace orvane {
namespace {

// Writes to a console through its wide-character call (Japanese shows in any code page),
// to a file or pipe as UTF-8 bytes. False when nothing could be written there.
bool WriteTo(HANDLE handle, const std::string& text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = Wide(text);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) !=
           0;
  }
  DWORD written = 0;
  return WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
         written == text.size();
}

}  // namespace

void WriteConsoleText(const std::string& text, bool error_stream) {
  // A redirection (orvane --help > help.txt) hands the program its standard handles.
  if (WriteTo(GetStdHandle(error_stream ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE), text)) return;
  // Started from a console window: write into that console. Its prompt has come back
  // already (it does not wait for a window program), so the text follows the prompt.
  if (AttachConsole(ATTACH_PARENT_PROCESS)) {
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    const bool written = WriteTo(console, text);
    if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
    FreeConsole();
    if (written) return;
  }
  // Started from Explorer or a shortcut: no console anywhere.
  MessageBoxW(nullptr, Wide(text).c_str(), error_stream ? L"Error" : L"Message",
              MB_OK | (error_stream ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace orvane
