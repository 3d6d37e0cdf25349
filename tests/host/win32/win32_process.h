#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pv::test {

// Runs `program` with `arguments` in `folder` (this process's current folder when empty), with
// `pathPrefix` put before PATH when given, waits for it and returns its standard output; nullopt
// when it did not start.
std::optional<std::string> runProgram(const std::filesystem::path& program, const std::wstring& arguments,
                                      const std::filesystem::path& folder = {}, const std::wstring& pathPrefix = {});

}  // namespace pv::test
