#include "platform/windows/SystemErrorText.h"

#include <windows.h>

namespace platform
{

std::string systemErrorText(unsigned long code)
{
    char *text = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string wording =
        length > 0 ? std::string(text, length) : "system error " + std::to_string(code);
    ::LocalFree(text);
    while (!wording.empty() && (wording.back() == '\n' || wording.back() == '\r'))
        wording.pop_back();
    return wording;
}

} // namespace platform
