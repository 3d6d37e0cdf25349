/*
 * Derives the machine identifier from the best physical adapter's MAC, falling back to the
 * platform and machine ID. On Linux readAdapters reads each interface's address file under the
 * configured root; on Windows the getmac output is parsed into the same (name, MAC) pairs. pickMac
 * filters and ranks those pairs, and digest hashes the chosen source behind a fixed prefix.
 */
#include "app/services/ids/hardware_id.h"

#include "app/services/crypto/crypto_primitives.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <regex>

#ifdef _WIN32
#include "app/services/ids/getmac_runner.h"
#endif

namespace pv {
namespace {

const std::regex& macPattern()
{
    // Six two-digit hex groups joined by ":" or "-" between word boundaries; it both finds the MAC
    // inside getmac's field and checks every candidate.
    static const std::regex pattern(R"(\b([0-9A-Fa-f]{2}[:-]){5}[0-9A-Fa-f]{2}\b)");
    return pattern;
}

// Matched by prefix on the lower-cased name, so any name beginning with one of these, "lo0" as
// well as "lo", is taken as virtual.
constexpr std::array<std::string_view, 17> virtualPrefixes = {
    "lo",   "docker", "veth", "br-",    "virbr",   "tailscale", "tun", "tap", "wg",
    "utun", "awdl",   "llw",  "bridge", "vboxnet", "vmnet",     "zt",  "gpd",
};
// The first matching prefix decides the rank, so "eth0" ranks 1 and "wlan0" already matches "wl"
// at 2.
constexpr std::array<std::string_view, 8> preferredPrefixes = {
    "en", "eth", "wl", "wlan", "em", "p2p", "ethernet", "wi-fi",
};

std::string_view trim(std::string_view s)
{
    constexpr std::string_view space = " \t\r\n\v\f";
    const auto first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    // An all-whitespace string gives an empty view.
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

std::string lower(std::string_view s)
{
    std::string out(s);
    // ASCII-only lower-casing, independent of the locale.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::size_t rank(std::string_view name)
{
    for (std::size_t i = 0; i < preferredPrefixes.size(); ++i)
        if (name.starts_with(preferredPrefixes[i])) return i;
    // A name matching no preferred prefix ranks after every name that does.
    return preferredPrefixes.size();
}

std::vector<std::string_view> splitFields(std::string_view line)
{
    // Splitting on "," between quotes leaves the outer quote on the first and last fields;
    // parseGetmac strips them.
    constexpr std::string_view separator = "\",\"";
    std::vector<std::string_view> fields;
    for (;;) {
        const auto at = line.find(separator);
        fields.push_back(line.substr(0, at));
        // The last field is the rest of the line, so a line without the separator gives one field.
        if (at == std::string_view::npos) return fields;
        line.remove_prefix(at + separator.size());
    }
}

}  // namespace

HardwareId::HardwareId(std::filesystem::path netRoot) : netRoot_(std::move(netRoot)) {}

std::string HardwareId::compute(std::string_view platform, std::string_view machineId) const
{
    // A found MAC alone decides the digest; the platform and machine ID then have no effect.
    if (const std::optional<std::string> mac = primaryMac()) return digest("mac:" + *mac);
    std::string source = "platform:";
    source.append(platform).append(":").append(machineId);
    return digest(source);
}

std::optional<std::string> HardwareId::primaryMac() const
{
    // Any exception, such as a failing directory iteration, becomes no MAC, so compute falls back
    // to the platform source.
    try {
#ifdef _WIN32
        const std::optional<std::string> output = GetmacRunner::run(GetmacRunner::systemProgram());
        if (!output) return std::nullopt;
        return pickMac(parseGetmac(*output));
#else
        return pickMac(readAdapters());
#endif
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<HardwareId::Adapter> HardwareId::readAdapters() const
{
    std::vector<Adapter> adapters;
    // This iterator throws when the root cannot be opened; primaryMac catches it.
    for (const auto& entry : std::filesystem::directory_iterator(netRoot_)) {
        std::ifstream file(entry.path() / "address");
        std::string address;
        // Only the first line of each address file is taken, trimmed; an interface without a
        // readable file is left out.
        if (file && std::getline(file, address)) adapters.emplace_back(entry.path().filename().string(), trim(address));
    }
    return adapters;
}

std::vector<HardwareId::Adapter> HardwareId::parseGetmac(std::string_view output)
{
    std::vector<Adapter> adapters;
    while (!output.empty()) {
        const auto end = output.find('\n');
        const std::string_view line = trim(output.substr(0, end));
        // A last line without a newline consumes the rest of the output.
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (line.empty()) continue;

        std::vector<std::string> fields;
        for (const std::string_view raw : splitFields(line)) {
            std::string field(raw);
            std::erase(field, '"');
            fields.emplace_back(trim(field));
        }
        // The MAC is looked for in the third field, so shorter lines are skipped.
        if (fields.size() < 3) continue;
        std::smatch match;
        if (std::regex_search(fields[2], match, macPattern())) adapters.emplace_back(fields[0], match.str());
    }
    return adapters;
}

std::optional<std::string> HardwareId::pickMac(const std::vector<Adapter>& adapters)
{
    std::vector<Adapter> candidates;
    for (const auto& [rawName, rawMac] : adapters) {
        std::string name = lower(rawName);
        std::string mac = lower(rawMac);
        // Dashes become colons, so getmac's "AA-BB-…" compares in the same form as sysfs's
        // "aa:bb:…".
        std::replace(mac.begin(), mac.end(), '-', ':');
        if (!std::regex_search(mac, macPattern())) continue;
        if (mac == "00:00:00:00:00:00" || mac == "ff:ff:ff:ff:ff:ff") continue;
        const bool isVirtual = std::any_of(virtualPrefixes.begin(), virtualPrefixes.end(),
                                           [&](std::string_view p) { return name.starts_with(p); });
        if (isVirtual) continue;
        candidates.emplace_back(std::move(name), std::move(mac));
    }
    if (candidates.empty()) return std::nullopt;
    // Equal ranks are broken by the lower-cased name, so "eth0" wins over "eth1".
    const auto best = std::min_element(candidates.begin(), candidates.end(), [](const Adapter& a, const Adapter& b) {
        return std::pair(rank(a.first), std::string_view(a.first)) <
               std::pair(rank(b.first), std::string_view(b.first));
    });
    return best->second;
}

std::string HardwareId::digest(std::string_view source)
{
    // The prefix is part of the hashed text, so changing it changes every identifier.
    std::string text = "pv-hw-v1|";
    text.append(source);
    return crypto::toHex(crypto::sha256(toBytes(text)));
}

}  // namespace pv
