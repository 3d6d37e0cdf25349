#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace pv::test {

// A folder for the running test, named after it and the process so parallel runs never share one;
// emptied before use. The fixture removes it when done.
inline std::filesystem::path freshTestDir(std::string_view prefix)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        (std::string(prefix) + "-" + std::to_string(::getpid()) + "-" + (info ? info->name() : "suite"));
    std::filesystem::remove_all(dir);
    return dir;
}

}  // namespace pv::test
