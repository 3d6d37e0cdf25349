// Stands in for getmac.exe and for the programs the power commands start: prints a verbose,
// header-less getmac CSV and its own command line, appends the command line to the file named by
// PV_STAND_IN_RECORD when set, and exits with the code in PV_STAND_IN_EXIT (default 0).
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main()
{
    // Text mode: each \n goes out as \r\n, as getmac's lines do.
    std::fputs("\"Ethernet\",\"Intel(R) Ethernet\",\"00-1A-2B-3C-4D-5E\",\"\\Device\\Tcpip_{1}\"\n"
               "\"Wi-Fi\",\"Wireless\",\"AA-BB-CC-DD-EE-FF\",\"Media disconnected\"\n",
               stdout);
    const wchar_t* commandLine = GetCommandLineW();
    char line[4096];
    WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, line, sizeof line, nullptr, nullptr);
    std::printf("args: %s\n", line);
    std::fflush(stdout);
    if (const char* record = std::getenv("PV_STAND_IN_RECORD")) {
        if (FILE* f = std::fopen(record, "ab")) {
            std::fprintf(f, "%s\n", line);
            std::fclose(f);
        }
    }
    const char* code = std::getenv("PV_STAND_IN_EXIT");
    return code ? std::atoi(code) : 0;
}
