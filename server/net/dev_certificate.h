#pragma once

#include <filesystem>
#include <stdexcept>

namespace pv::server {

// A throwaway certificate authority and a server certificate for localhost, 127.0.0.1 and ::1,
// for development and tests: clients trust caFile and connect to wss://localhost or 127.0.0.1.
struct DevCertificate {
    std::filesystem::path caFile;    // ca.pem: what clients trust
    std::filesystem::path certFile;  // server.pem: server certificate followed by the CA
    std::filesystem::path keyFile;   // server-key.pem (0600)

    // Creates the folder (0700) and the files on first use and reuses them afterwards; a server
    // certificate that has expired or expires within a week is issued again from the same CA.
    // Throws std::runtime_error on any failure.
    static DevCertificate ensure(const std::filesystem::path& dir);
};

}  // namespace pv::server
