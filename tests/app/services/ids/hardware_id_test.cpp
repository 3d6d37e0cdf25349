/*
 * Checks how HardwareId turns network adapters into a machine identifier. parseGetmac reads CSV
 * rows into name and MAC pairs, pickMac ranks those pairs and picks one usable MAC, and compute
 * hashes either that MAC or, when none qualifies, the platform text. The tests pass adapter
 * folders built under the temporary directory to the HardwareId constructor, so the same path can
 * be checked against fixed digests without the machine's real interfaces. A last test uses the
 * default-constructed HardwareId and checks only the shape and repeatability of its result.
 */
#include "app/services/ids/hardware_id.h"

#include "app/util/uuid.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>

namespace pv {
namespace {

namespace fs = std::filesystem;
using Adapters = std::vector<HardwareId::Adapter>;

// Independently computed: SHA-256 of "pv-hw-v1|mac:3c:52:82:aa:bb:0c" and "pv-hw-v1|platform:linux:0123abcd".
constexpr const char* macDigest = "344bcbd52ce4c789a5b15ffa9b35dba8aceae61169d502766134d8f1af06da43";
// Both constants pin the exact hashed text. Any change to the prefix, the separator or the
// lowercase colon form of the MAC breaks ComputeFromTheAdaptersOrThePlatform.
constexpr const char* platformDigest = "d5a901dd700d67411555641f36ab866551a238656febbc162ff68f0d43f50f53";

TEST(HardwareId, ParseGetmacVerboseCsv)
{
    // Each row exercises one parsing rule: a blank first line, usable rows, a MAC field of N/A, a
    // row with only two fields, a MAC preceded by a letter, a whitespace-only line, and a name and
    // MAC padded with spaces and surrounded by other text.
    const std::string output =
        "\r\n"
        "\"Wi-Fi\",\"Intel(R) Wi-Fi 6 AX201 160MHz\",\"70-9C-D1-11-22-33\",\"Media disconnected\"\r\n"
        "\"Ethernet\",\"Intel(R) Ethernet Connection I219-V\",\"3C-52-82-AA-BB-0C\",\"\\Device\\Tcpip_{1A2B}\"\r\n"
        "\"Bluetooth\",\"Bluetooth Device\",\"N/A\",\"Disabled\"\r\n"
        "\"Short\",\"only two fields\"\r\n"
        "\"Glued\",\"x\",\"x3C-52-82-AA-BB-0C\",\"a MAC must stand on word boundaries\"\r\n"
        "   \r\n"
        "\" Spaced \",\"x\",\" MAC: 3c:52:82:aa:bb:0d \",\"colon form inside other text\"";
    // Only three rows survive, in input order. The padded row's name comes back trimmed, and its
    // MAC stays in the colon form it was written in instead of being converted to dashes.
    const Adapters expected = {
        {"Wi-Fi", "70-9C-D1-11-22-33"},
        {"Ethernet", "3C-52-82-AA-BB-0C"},
        {"Spaced", "3c:52:82:aa:bb:0d"},
    };
    EXPECT_EQ(HardwareId::parseGetmac(output), expected);
    // Empty output gives an empty list rather than an error.
    EXPECT_TRUE(HardwareId::parseGetmac("").empty());
}

TEST(HardwareId, PickMac)
{
    // Each case lists adapters in an order where taking the first usable one would give a
    // different answer. Expected MACs are lowercase and colon-separated even when the input uses
    // dashes.
    struct Case {
        const char* name;
        Adapters adapters;
        std::optional<std::string> expected;
    };
    // Ethernet beats Wi-Fi, and enp3s0 beats both eth0 and wlp2s0. Within one rank, or among
    // unranked names, the lower name wins: ETH0 over eth1, Bluetooth over Local Area Connection.
    // Every listed virtual adapter is skipped. The all-zero and all-FF addresses are skipped even
    // on Ethernet and Wi-Fi.
    const Case cases[] = {
        {"Ethernet before Wi-Fi",
         {{"Wi-Fi", "70-9C-D1-11-22-33"}, {"Ethernet", "3C-52-82-AA-BB-0C"}},
         "3c:52:82:aa:bb:0c"},
        {"Linux names by prefix rank",
         {{"wlp2s0", "70:9c:d1:11:22:33"}, {"eth0", "aa:aa:aa:aa:aa:aa"}, {"enp3s0", "3c:52:82:aa:bb:0c"}},
         "3c:52:82:aa:bb:0c"},
        {"same rank by name", {{"eth1", "aa:aa:aa:aa:aa:01"}, {"ETH0", "aa:aa:aa:aa:aa:00"}}, "aa:aa:aa:aa:aa:00"},
        {"unranked names by name",
         {{"Local Area Connection", "aa:aa:aa:aa:aa:02"}, {"Bluetooth", "aa:aa:aa:aa:aa:01"}},
         "aa:aa:aa:aa:aa:01"},
        {"virtual adapters only",
         {{"lo", "11:22:33:44:55:66"},
          {"docker0", "02:42:ac:11:00:02"},
          {"vEthernet (WSL)", "00-15-5D-01-02-03"},
          {"br-1a2b", "02:42:00:00:00:01"},
          {"virbr0", "52:54:00:00:00:01"},
          {"tailscale0", "aa:aa:aa:aa:aa:aa"},
          {"tun0", "aa:aa:aa:aa:aa:ab"},
          {"wg0", "aa:aa:aa:aa:aa:ac"},
          {"VMnet8", "00-50-56-C0-00-08"},
          {"zt0", "aa:aa:aa:aa:aa:ad"}},
         std::nullopt},
        {"null and broadcast skipped",
         {{"Ethernet", "00-00-00-00-00-00"}, {"Wi-Fi", "FF-FF-FF-FF-FF-FF"}, {"other", "aa:aa:aa:aa:aa:aa"}},
         "aa:aa:aa:aa:aa:aa"},
        {"not a MAC", {{"eth0", "N/A"}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    // The case name is streamed into the failure message so a failing row can be identified.
    for (const Case& c : cases) EXPECT_EQ(HardwareId::pickMac(c.adapters), c.expected) << c.name;
}

// A stand-in for /sys/class/net: one folder per interface holding its "address" file.
class NetFolder {
public:
    // Each interface gets a folder named after it, holding an address file with the MAC and a
    // newline; HardwareId(path) reads this layout. The uuidV4 suffix keeps separate runs from
    // sharing a folder.
    explicit NetFolder(std::initializer_list<std::pair<const char*, const char*>> addresses)
        : root_(fs::temp_directory_path() / ("pv-net-" + uuidV4()))
    {
        for (const auto& [name, address] : addresses) {
            fs::create_directories(root_ / name);
            std::ofstream(root_ / name / "address") << address << "\n";
        }
    }
    // Removes the whole tree, so the folder exists only for the scope of the test that made it.
    ~NetFolder() { fs::remove_all(root_); }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

TEST(HardwareId, ComputeFromTheAdaptersOrThePlatform)
{
    // lo has an all-zero address and docker0 is virtual, so only the two physical adapters
    // compete, and enp3s0 outranks wlp2s0.
    const NetFolder machine({{"lo", "00:00:00:00:00:00"},
                             {"docker0", "02:42:ac:11:00:02"},
                             {"wlp2s0", "70:9c:d1:11:22:33"},
                             {"enp3s0", "3c:52:82:aa:bb:0c"}});
    EXPECT_EQ(HardwareId(machine.root()).primaryMac(), "3c:52:82:aa:bb:0c");
    EXPECT_EQ(HardwareId(machine.root()).compute("linux", "0123abcd"), macDigest);

    // The same adapter written in the other form gives the same identifier.
    const NetFolder upper({{"enp3s0", "3C-52-82-AA-BB-0C"}});
    // The uppercase dash form normalises to the same MAC text. Changing the second argument to
    // "other" leaves the digest unchanged, so that argument only matters on the platform path.
    EXPECT_EQ(HardwareId(upper.root()).compute("linux", "other"), macDigest);

    const NetFolder virtualOnly({{"lo", "00:00:00:00:00:00"}, {"docker0", "02:42:ac:11:00:02"}});
    EXPECT_EQ(HardwareId(virtualOnly.root()).primaryMac(), std::nullopt);
    // With no qualifying MAC the result falls back to the platform digest. A folder that does not
    // exist at all gives the same fallback instead of throwing.
    EXPECT_EQ(HardwareId(virtualOnly.root()).compute("linux", "0123abcd"), platformDigest);
    EXPECT_EQ(HardwareId(fs::path("/nonexistent/pv-net")).compute("linux", "0123abcd"), platformDigest);

    // digest is the bare hash with the prefix added. Feeding it the MAC text directly reproduces
    // what compute gave above.
    EXPECT_EQ(HardwareId::digest("mac:3c:52:82:aa:bb:0c"), macDigest);
}

TEST(HardwareId, RealMachineGivesAStableIdentifier)
{
    // Uses the machine's own adapters, so the value itself cannot be fixed. The test asserts 64
    // lowercase hex characters and that a second call agrees with the first.
    const HardwareId id;
    const std::string first = id.compute("linux", "0123abcd");
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(id.compute("linux", "0123abcd"), first);
}

}  // namespace
}  // namespace pv
