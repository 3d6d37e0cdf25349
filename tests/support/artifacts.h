#pragma once

// Where tests put the pictures a person looks at: PV_ARTIFACTS_DIR, else the test's
// PV_ARTIFACTS_DEFAULT (build/artifacts), which every target that includes this defines.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace pv::test {

inline std::filesystem::path artifactsFolder()
{
    const char* env = std::getenv("PV_ARTIFACTS_DIR");
    const std::filesystem::path folder = env && *env ? std::filesystem::path(env) : std::filesystem::path(PV_ARTIFACTS_DEFAULT);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

// The path of the picture <name>.png there.
inline std::string artifactPath(const std::string& name) { return (artifactsFolder() / (name + ".png")).string(); }

}  // namespace pv::test
