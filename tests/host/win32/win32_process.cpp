#include "win32_process.h"

#include <windows.h>

#include <vector>

namespace pv::test {

std::optional<std::string> runProgram(const std::filesystem::path& program, const std::wstring& arguments,
                                      const std::filesystem::path& folder, const std::wstring& pathPrefix)
{
    // PATH for the child only: this process's own is put back at once.
    std::vector<wchar_t> oldPath(32768);
    const DWORD oldLength = GetEnvironmentVariableW(L"PATH", oldPath.data(), static_cast<DWORD>(oldPath.size()));
    if (!pathPrefix.empty())
        SetEnvironmentVariableW(L"PATH", (pathPrefix + L";" + std::wstring(oldPath.data(), oldLength)).c_str());

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    PROCESS_INFORMATION process{};
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    const std::wstring dir = folder.wstring();
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, dir.empty() ? nullptr : dir.c_str(), &startup, &process);
    if (!pathPrefix.empty()) SetEnvironmentVariableW(L"PATH", std::wstring(oldPath.data(), oldLength).c_str());
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0) output.append(buffer, read);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return output;
}

}  // namespace pv::test
