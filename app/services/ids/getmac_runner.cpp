/*
 * Runs getmac.exe from the system folder with its standard output sent into an anonymous pipe and
 * collects all of it.
 */
#include "app/services/ids/getmac_runner.h"

#include <windows.h>

namespace pv {

std::filesystem::path GetmacRunner::systemProgram()
{
    wchar_t systemDir[MAX_PATH];
    const UINT dirLength = GetSystemDirectoryW(systemDir, MAX_PATH);
    // Zero means failure, and a length of MAX_PATH or more means the buffer was too small, so no
    // partial path is used.
    if (dirLength == 0 || dirLength >= MAX_PATH) return {};
    return std::filesystem::path(std::wstring(systemDir, dirLength)) / L"getmac.exe";
}

std::optional<std::string> GetmacRunner::run(const std::filesystem::path& program)
{
    if (program.empty()) return std::nullopt;
    // The program path is quoted so a space in it does not split the command line.
    std::wstring commandLine = L"\"" + program.wstring() + L"\" /fo csv /nh /v";

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return std::nullopt;
    // Only the write end is inherited; the read end stays with this process, so the child holds no
    // copy of it.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                        nullptr, nullptr, &startup, &process);
    // The parent's write end is closed right after starting, so ReadFile sees end of file once the
    // child exits and its copy closes.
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
    // Waiting only after the pipe is drained keeps the child from blocking on a full pipe while
    // this side waits for it.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    const BOOL gotCode = GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    if (!gotCode || exitCode != 0) return std::nullopt;
    return output;
}

}  // namespace pv
