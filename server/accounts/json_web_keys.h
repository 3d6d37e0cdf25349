#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pv::server {

// The signing keys of an identity provider, read from its JWKS document (RFC 7517) and turned into
// PEM public keys for the JWT library. Only RSA keys of 2048 bits or more and P-256 EC keys are
// kept; keys for encryption ("use": "enc") and keys of other types are skipped.
class JsonWebKeys final {
public:
    enum class Kind { rsa, ecP256 };
    struct Key {
        std::string kid;  // may be ""
        Kind kind;
        std::string pem;
    };

    // Throws FormatError when the text is not a JSON object with a "keys" array.
    static JsonWebKeys parse(std::string_view json);

    // The key with this id and kind; with an empty id, the only key of that kind. Nullptr otherwise.
    const Key* find(std::string_view kid, Kind kind) const;
    std::size_t size() const { return keys_.size(); }

private:
    std::vector<Key> keys_;
};

}  // namespace pv::server
