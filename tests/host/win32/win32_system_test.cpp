// Session and power commands, input blocking, the machine identifier, launch at log-in and the
// getmac program. What Wine does not implement is checked by the handling of its failure.
#include "app/services/ids/getmac_runner.h"
#include "host/services/host_platform.h"
#include "host/services/win32/run_key_autostart.h"
#include "host/services/win32/win32_backends.h"
#include "host/services/win32/win32_system_control.h"
#include "win32_process.h"
#include "win32_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace pv {
namespace {

using Command = Win32SystemControl::ShellCommand;

struct RecordedStarts {
    std::vector<Command> commands;
    bool result = true;
    Win32SystemControl::ProgramStarter starter()
    {
        return [this](const Command& c) {
            commands.push_back(c);
            return result;
        };
    }
};

TEST(Win32SystemControl, PowerCommandsStartSystemProgramsByTheirFullPaths)
{
    RecordedStarts starts;
    Win32SystemControl system(L"C:\\Windows\\System32", starts.starter());
    system.powerOff(std::chrono::seconds(5));
    system.reboot(std::chrono::seconds(5));
    system.rebootToSafeMode(std::chrono::seconds(5));
    ASSERT_EQ(starts.commands.size(), 3u);
    EXPECT_EQ(starts.commands[0].verb, L"open");
    EXPECT_EQ(starts.commands[0].program.wstring(), L"C:\\Windows\\System32\\shutdown.exe");
    EXPECT_EQ(starts.commands[0].parameters, L"/s /t 5");
    EXPECT_EQ(starts.commands[1].verb, L"open");
    EXPECT_EQ(starts.commands[1].program.wstring(), L"C:\\Windows\\System32\\shutdown.exe");
    EXPECT_EQ(starts.commands[1].parameters, L"/r /t 5");
    EXPECT_EQ(starts.commands[2].verb, L"runas");
    EXPECT_EQ(starts.commands[2].program.wstring(), L"C:\\Windows\\System32\\cmd.exe");
    EXPECT_EQ(starts.commands[2].parameters,
              L"/s /c \"\"C:\\Windows\\System32\\bcdedit.exe\" /set {current} safeboot network && "
              L"\"C:\\Windows\\System32\\shutdown.exe\" /r /t 5\"");
}

TEST(Win32SystemControl, AProgramThatDoesNotStartOrAnUnknownSystemFolderIsLogged)
{
    RecordedStarts starts;
    starts.result = false;
    test::LogCapture log;
    Win32SystemControl(L"C:\\Windows\\System32", starts.starter()).reboot(std::chrono::seconds(5));
    EXPECT_TRUE(log.contains("keyCombo reboot failed: error"));

    RecordedStarts none;
    Win32SystemControl(std::filesystem::path(), none.starter()).powerOff(std::chrono::seconds(5));
    EXPECT_TRUE(none.commands.empty());
    EXPECT_TRUE(log.contains("keyCombo shutdown failed: the system folder is unknown"));
}

TEST(Win32SystemControl, StartsAProgramHiddenWithItsParameters)
{
    test::TempFolder temp;
    const std::filesystem::path record = temp.path() / "record.txt";
    SetEnvironmentVariableW(L"PV_STAND_IN_RECORD", record.wstring().c_str());
    const bool started = Win32SystemControl::startHidden(
        {L"open", test::executableFolder() / L"getmac.exe", L"/s /t 5"});
    SetEnvironmentVariableW(L"PV_STAND_IN_RECORD", nullptr);
    ASSERT_TRUE(started);
    std::string line;
    for (int i = 0; i < 200 && line.empty(); ++i) {
        Sleep(20);
        std::ifstream file(record);
        std::getline(file, line);
    }
    EXPECT_NE(line.find("getmac.exe"), std::string::npos) << line;
    EXPECT_TRUE(line.ends_with(" /s /t 5")) << line;

    EXPECT_FALSE(Win32SystemControl::startHidden({L"open", temp.path() / L"missing.exe", L""}));
}

TEST(Win32SystemControl, TheSystemFolderIsTheRealOne)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    EXPECT_EQ(Win32SystemControl::systemFolder().wstring(), std::wstring(folder, length));
}

TEST(Win32SystemControl, ARefusedLockIsLogged)
{
    if (!test::runningUnderWine()) GTEST_SKIP() << "would lock this Windows session";
    test::LogCapture log;
    // Wine has no workstation lock: the refusal is logged and nothing else happens.
    Win32SystemControl::create()->lockSession();
    EXPECT_TRUE(log.contains("session lock failed: LockWorkStation error 120")) << ::testing::PrintToString(log.lines());
}

// SendSAS itself is not called here: on Windows it would bring up the secure screen where policy
// allows, and Wine's is a stub that aborts the process.
TEST(Win32SystemControl, SasDllIsFoundInTheSystemFolderWithSendSas)
{
    HMODULE sas = LoadLibraryExW(L"sas.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    ASSERT_NE(sas, nullptr);
    EXPECT_NE(GetProcAddress(sas, "SendSAS"), nullptr);
    FreeLibrary(sas);
}

TEST(Win32SystemControl, MachineIdIsTheRegistryMachineGuid)
{
    const std::string id = Win32SystemControl::create()->machineId();
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")))
        << id;
    wchar_t value[128] = {};
    DWORD size = sizeof value;
    ASSERT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                           RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(id, std::string(value, value + wcslen(value)));
}

TEST(Win32InputBlocker, TheSystemsRefusalIsLoggedAndNothingElse)
{
    test::LogCapture log;
    {
        std::unique_ptr<InputBlocker> blocker = createWin32InputBlocker();
        blocker->setBlocked(true);
        blocker->setBlocked(false);
    }
    if (test::runningUnderWine()) {
        EXPECT_TRUE(log.contains("input blocking failed: BlockInput(on) error 120"));
        EXPECT_TRUE(log.contains("input blocking failed: BlockInput(off) error 120"));
    }
}

class RunKeyAutostartTest : public ::testing::Test {
protected:
    static constexpr const wchar_t* testKey = L"Software\\PeraviewTests\\Run";
    static constexpr const wchar_t* executable = L"C:\\Apps\\Peraview.exe";

    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\PeraviewTests"); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\PeraviewTests"); }

    void setValue(const wchar_t* name, DWORD type, const std::wstring& text)
    {
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, testKey, name, type, text.c_str(),
                                  static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    bool hasValue(const wchar_t* name)
    {
        return RegGetValueW(HKEY_CURRENT_USER, testKey, name, RRF_RT_ANY, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }

    RunKeyAutostart autostart{HKEY_CURRENT_USER, testKey, executable};
};

TEST_F(RunKeyAutostartTest, WritesTheQuotedPathWithBackgroundAsReqSzWithItsTerminatingZero)
{
    EXPECT_FALSE(autostart.isEnabled());
    ASSERT_TRUE(autostart.setEnabled(true));
    EXPECT_TRUE(autostart.isEnabled());

    // The stored type and byte count, as the registry keeps them.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, testKey, 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
    DWORD type = 0;
    DWORD size = 0;
    const LSTATUS status = RegQueryValueExW(key, L"Peraview", nullptr, &type, nullptr, &size);
    RegCloseKey(key);
    ASSERT_EQ(status, ERROR_SUCCESS);
    const std::wstring expected = L"\"C:\\Apps\\Peraview.exe\" --background";
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, (expected.size() + 1) * 2);
    EXPECT_EQ(size, 72u);  // 35 characters and the zero
    std::wstring data(size / 2, L'\0');
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, testKey, L"Peraview", RRF_RT_REG_SZ, nullptr, data.data(), &size),
              ERROR_SUCCESS);
    data.resize(wcslen(data.c_str()));
    EXPECT_EQ(data, expected);

    ASSERT_TRUE(autostart.setEnabled(false));
    EXPECT_FALSE(autostart.isEnabled());
    EXPECT_FALSE(hasValue(L"Peraview"));
    EXPECT_TRUE(autostart.setEnabled(false)) << "removing what is not there succeeds";
}

TEST_F(RunKeyAutostartTest, EveryWriteRemovesTheOldEntryName)
{
    for (const bool enabled : {true, false}) {
        setValue(L"Halcyonlink", REG_SZ, L"\"C:\\Old\\Halcyonlink.exe\"");
        ASSERT_TRUE(autostart.setEnabled(enabled));
        EXPECT_FALSE(hasValue(L"Halcyonlink")) << enabled;
    }
}

TEST_F(RunKeyAutostartTest, OnlyAStringValueCountsWhateverItsPath)
{
    setValue(L"Peraview", REG_EXPAND_SZ, L"\"%ProgramFiles%\\Peraview.exe\" --background");
    EXPECT_FALSE(autostart.isEnabled());
    setValue(L"Peraview", REG_SZ, L"\"D:\\Moved\\Peraview.exe\" --background");
    EXPECT_TRUE(autostart.isEnabled());
}

TEST_F(RunKeyAutostartTest, AKeyThatCannotBeOpenedFails)
{
    test::LogCapture log;
    // No such handle: every registry call on it fails.
    RunKeyAutostart denied(reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x7ffe1230)), L"Run", executable);
    EXPECT_FALSE(denied.setEnabled(true));
    EXPECT_FALSE(denied.setEnabled(false));
    EXPECT_FALSE(denied.isEnabled());
    EXPECT_TRUE(log.contains("autostart write failed: Run key error 6")) << ::testing::PrintToString(log.lines());

    RunKeyAutostart noPath(HKEY_CURRENT_USER, testKey, L"");
    EXPECT_FALSE(noPath.setEnabled(true));
}

TEST(RunKeyAutostart, TheRealEntryNamesTheRunningExecutable)
{
    if (!test::runningUnderWine()) GTEST_SKIP() << "leaves this Windows user's Run key alone";
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    ASSERT_EQ(RunKeyAutostart::modulePath(), std::wstring(path, length));

    std::unique_ptr<RunKeyAutostart> autostart = RunKeyAutostart::create();
    ASSERT_TRUE(autostart->setEnabled(true));
    wchar_t data[MAX_PATH + 32] = {};
    DWORD size = sizeof data;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, RunKeyAutostart::runKey, L"Peraview", RRF_RT_REG_SZ, nullptr, data, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(data), L"\"" + std::wstring(path, length) + L"\" --background");
    EXPECT_TRUE(autostart->isEnabled());
    ASSERT_TRUE(autostart->setEnabled(false));
    EXPECT_FALSE(autostart->isEnabled());
}

TEST(GetmacRunner, RunsTheProgramWithVerboseCsvArgumentsAndReturnsItsOutput)
{
    const std::filesystem::path standIn = test::executableFolder() / L"getmac.exe";
    const std::optional<std::string> output = GetmacRunner::run(standIn);
    ASSERT_TRUE(output);
    EXPECT_TRUE(output->starts_with("\"Ethernet\",\"Intel(R) Ethernet\",\"00-1A-2B-3C-4D-5E\"")) << *output;
    EXPECT_NE(output->find("getmac.exe\" /fo csv /nh /v\r\n"), std::string::npos) << *output;

    SetEnvironmentVariableW(L"PV_STAND_IN_EXIT", L"3");
    EXPECT_FALSE(GetmacRunner::run(standIn)) << "a failing exit code gives nothing";
    SetEnvironmentVariableW(L"PV_STAND_IN_EXIT", nullptr);
    EXPECT_FALSE(GetmacRunner::run(test::executableFolder() / L"missing.exe"));
}

TEST(GetmacRunner, TheSystemProgramIsNeverOneBesideTheApplication)
{
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    EXPECT_EQ(GetmacRunner::systemProgram(), std::filesystem::path(std::wstring(folder, length)) / L"getmac.exe");
    // A getmac.exe lies beside this test, where a search by name would find it first.
    ASSERT_TRUE(std::filesystem::exists(test::executableFolder() / L"getmac.exe"));
    const std::optional<std::string> output = GetmacRunner::run(GetmacRunner::systemProgram());
    if (test::runningUnderWine()) {
        EXPECT_FALSE(output) << "Wine has no getmac";
    } else {
        ASSERT_TRUE(output);
        EXPECT_EQ(output->find("args:"), std::string::npos);
    }
}

TEST(Win32HostPlatform, CreatesEveryFacilityButThePointerShape)
{
    HostPlatform platform = createWin32HostPlatform();
    EXPECT_TRUE(platform.screens);
    EXPECT_TRUE(platform.input);
    EXPECT_FALSE(platform.cursor);
    EXPECT_TRUE(platform.privacy);
    EXPECT_TRUE(platform.inputBlocker);
    EXPECT_TRUE(platform.system);
    EXPECT_TRUE(platform.autostart);
    EXPECT_FALSE(platform.input->releaseAll());
    EXPECT_TRUE(platform.input->isAvailable());
    EXPECT_EQ(platform.input->wheelUnitsPerStep(), 1.0);
}

}  // namespace
}  // namespace pv
