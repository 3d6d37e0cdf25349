#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pv {

// Runs the Windows program "getmac" for the hardware identity. Windows only.
class GetmacRunner final {
public:
    GetmacRunner() = delete;

    // getmac.exe in the system folder: never found through the search path, which includes the
    // current folder. Empty when the system folder cannot be read.
    static std::filesystem::path systemProgram();

    // Runs `program` with "/fo csv /nh /v" (verbose CSV without header) and no console window and
    // returns its standard output; none when it cannot be started or exits with a code other than 0.
    // Blocks until the program ends.
    static std::optional<std::string> run(const std::filesystem::path& program);
};

}  // namespace pv
