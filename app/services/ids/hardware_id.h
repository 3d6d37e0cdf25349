#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pv {

// A stable identifier of the physical machine: the digest of the primary physical adapter's MAC, or of
// the platform and machine ID when there is none. Synchronous; primaryMac touches the system (sysfs on
// Linux, the "getmac" program on Windows), so call it off latency-critical paths.
class HardwareId final {
public:
    // (connection or interface name, MAC as found)
    using Adapter = std::pair<std::string, std::string>;

    // netRoot: the folder of network interfaces (one sub-folder per interface with an "address" file).
    // Used on Linux only.
    explicit HardwareId(std::filesystem::path netRoot = "/sys/class/net");

    // 64 lower-case hex digits.
    std::string compute(std::string_view platform, std::string_view machineId) const;
    // None when nothing fits or the adapters cannot be read.
    std::optional<std::string> primaryMac() const;

    // Verbose header-less CSV of "getmac": (connection name, MAC) for each line with a MAC in its
    // third field.
    static std::vector<Adapter> parseGetmac(std::string_view output);
    // The lower-case, colon-separated MAC of the best physical adapter: virtual adapters, all-zero and
    // broadcast addresses skipped; wired and wireless names first, then by name.
    static std::optional<std::string> pickMac(const std::vector<Adapter>& adapters);
    // SHA-256 of "pv-hw-v1|" + source as 64 lower-case hex digits. The sources are plain ASCII; other
    // text is taken as its UTF-8 bytes.
    static std::string digest(std::string_view source);

private:
    std::vector<Adapter> readAdapters() const;

    std::filesystem::path netRoot_;
};

}  // namespace pv
