/*
 * Seals and opens small secrets with ChaCha20-Poly1305 under a single 32-byte key, and loads or
 * creates that key in a file. seal puts a random nonce in front of the AEAD output and
 * Base64-encodes the whole; open splits it back apart. The purpose is passed as associated data,
 * so it is authenticated but never stored in the result.
 */
#include "server/accounts/secret_box.h"

#include "app/services/crypto/chacha20_poly1305.h"
#include "app/util/base64.h"
#include "app/util/format_error.h"
#include "app/util/secure_random.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pv::server {

SecretBox::SecretBox(Bytes key) : key_(std::move(key))
{
    if (key_.size() != ChaCha20Poly1305::keySize) throw std::invalid_argument("data key must be 32 bytes");
}

std::string SecretBox::seal(ByteView plaintext, std::string_view purpose) const
{
    // A new random nonce for each call; the output buffer starts as that nonce.
    Bytes out = secure_random::bytes(ChaCha20Poly1305::nonceSize);
    ChaCha20Poly1305 aead(key_);
    const Bytes sealed = aead.seal(ByteView(out), toBytes(purpose), plaintext);
    out.insert(out.end(), sealed.begin(), sealed.end());
    return base64::encode(out);
}

Bytes SecretBox::open(std::string_view sealed, std::string_view purpose) const
{
    const Bytes raw = base64::decode(sealed);
    // Anything shorter cannot hold a nonce and a tag, even for an empty secret.
    if (raw.size() < ChaCha20Poly1305::nonceSize + ChaCha20Poly1305::tagSize)
        throw FormatError("sealed value too short");
    ChaCha20Poly1305 aead(key_);
    const ByteView all(raw);
    return aead.open(all.first(ChaCha20Poly1305::nonceSize), toBytes(purpose),
                     all.subspan(ChaCha20Poly1305::nonceSize));
}

Bytes SecretBox::loadOrCreateKey(const std::filesystem::path& file)
{
    if (!file.parent_path().empty()) std::filesystem::create_directories(file.parent_path());
    // O_EXCL creates the file only when it is missing, so an existing key is never overwritten. If
    // the file exists, the open fails and the existing key is read below.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const std::string text = base64::encode(secure_random::bytes(ChaCha20Poly1305::keySize)) + "\n";
        // fsync runs before close so the key is on disk before anything is sealed with it. A short
        // write counts as a failure.
        const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!ok) throw std::runtime_error("cannot write the data key " + file.string());
    }
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read the data key " + file.string());
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    try {
        Bytes key = base64::decode(text);
        if (key.size() == ChaCha20Poly1305::keySize) return key;
    } catch (const FormatError&) {
    }
    throw std::runtime_error("the data key " + file.string() + " is not Base64 of 32 bytes");
}

}  // namespace pv::server
