#pragma once

#include <QProcess>
#include <QTemporaryDir>

#include "app/util/json.h"

#include <string>

namespace pv::test {

// A coturn relay on 127.0.0.1 with the REST shared-secret scheme, for one test; stopped by its PID.
class Coturn final {
public:
    Coturn();
    ~Coturn();

    bool started() const { return port_ != 0; }
    int port() const { return port_; }
    // One ICE server entry as the signaling service sends it, with credentials valid for an hour
    // (or signed with a wrong secret).
    Json iceServer(bool validCredentials = true) const;
    // The relay's URL and REST secret, for a signaling service that hands out the credentials itself.
    std::string url() const { return "turn:127.0.0.1:" + std::to_string(port_) + "?transport=udp"; }
    const std::string& secret() const { return secret_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    std::string secret_;
};

}  // namespace pv::test
