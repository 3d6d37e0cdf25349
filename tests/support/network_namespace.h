#pragma once

// This process's network namespace as /proc/net/dev lists it (/sys/class/net still shows the
// devices of the namespace that mounted /sys), for tests and benchmarks that shape its links.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pv::test {

struct NetworkDevice {
    std::string name;
    double sentBytes = 0;
};

inline std::vector<NetworkDevice> networkDevices()
{
    std::vector<NetworkDevice> out;
    std::ifstream in("/proc/net/dev");
    for (std::string line; std::getline(in, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;  // the two header lines
        NetworkDevice d;
        d.name = line.substr(0, colon);
        d.name.erase(0, d.name.find_first_not_of(' '));
        std::istringstream fields(line.substr(colon + 1));
        for (int i = 0; i < 9; ++i) fields >> d.sentBytes;  // the ninth field: bytes sent
        out.push_back(d);
    }
    return out;
}

// Root, with tc and nft: the namespace's links may be shaped.
inline bool canShapeLinks()
{
    return geteuid() == 0 && std::system("command -v tc >/dev/null && command -v nft >/dev/null") == 0;
}

}  // namespace pv::test
