/*
 * Encrypts stored text with ChaCha20-Poly1305 under a random key kept in a file. key() reads the
 * file on first use, or creates it when absent, and caches the key until destruction, which wipes
 * it. protect writes the prefix followed by Base64 of the nonce and the sealed text, with the
 * prefix as associated data. unprotect reverses this, returns unprefixed text unchanged and gives
 * no value for anything that fails to decode or authenticate.
 */
#include "app/services/store/key_file_data_protection.h"

#include "app/services/crypto/chacha20_poly1305.h"
#include "app/util/base64.h"
#include "app/util/secure_random.h"

#include <openssl/crypto.h>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace pv {
namespace {

constexpr std::size_t keySize = ChaCha20Poly1305::keySize, nonceSize = ChaCha20Poly1305::nonceSize;

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("data protection: " + what);
}
[[noreturn]] void failErrno(const std::string& what)
{
    fail(what + ": " + std::strerror(errno));
}

// Closes the descriptor on every exit, including a throw from fail.
struct ClosingFd {
    int fd;
    ~ClosingFd() { ::close(fd); }
};

// The key in the file, or none when there is no file.
std::optional<Bytes> readKey(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        failErrno("cannot open the key file");
    }
    const ClosingFd guard{fd};
    // One byte more than a key is read so that a longer file is caught; only exactly keySize bytes
    // pass.
    Bytes key(keySize + 1);
    std::size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd, key.data() + got, key.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failErrno("cannot read the key file");
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    // An empty or short file fails here rather than yielding a short key.
    if (got != keySize) fail("the key file does not hold a key");
    key.resize(keySize);
    return key;
}

void writeAll(int fd, const Bytes& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failErrno("cannot write the key file");
        done += static_cast<std::size_t>(n);
    }
}

// Writes a new key to a private temporary file and links it under the final name, which fails if
// another process got there first; then that process's key is the one.
Bytes createKey(const std::filesystem::path& file)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) fail("cannot create " + file.parent_path().string() + ": " + ec.message());

    Bytes key = secure_random::bytes(keySize);
    // The process id and a random suffix give each writer its own temporary name, and O_EXCL
    // refuses a name that already exists.
    const std::filesystem::path tmp =
        file.string() + ".new-" + std::to_string(::getpid()) + "-" + base64::encodeUrl(secure_random::bytes(6));
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) failErrno("cannot create the key file");
    {
        const ClosingFd guard{fd};
        // Any write or fsync failure removes the temporary file before the error propagates.
        try {
            writeAll(fd, key);
            if (::fsync(fd) != 0) failErrno("cannot write the key file");
        } catch (...) {
            ::unlink(tmp.c_str());
            throw;
        }
    }
    // Unlike rename, link fails with EEXIST instead of replacing an existing file, so two
    // processes creating the key at once end up with one key.
    const int linked = ::link(tmp.c_str(), file.c_str());
    // errno is saved before unlink can change it.
    const int linkErrno = errno;
    ::unlink(tmp.c_str());
    if (linked != 0) {
        // This process's key lost the race and is wiped.
        OPENSSL_cleanse(key.data(), key.size());
        if (linkErrno != EEXIST) {
            errno = linkErrno;
            failErrno("cannot create the key file");
        }
        // The other process's key is read back from the file.
        return *readKey(file);
    }
    return key;
}

}  // namespace

KeyFileDataProtection::KeyFileDataProtection(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {}

KeyFileDataProtection::~KeyFileDataProtection()
{
    if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
}

std::filesystem::path KeyFileDataProtection::fileIn(const std::filesystem::path& folder)
{
    return folder / "protection.key";
}

const Bytes& KeyFileDataProtection::key()
{
    // An empty key means it is not loaded yet; the file is first touched by the first protect or
    // unprotect call.
    if (key_.empty()) {
        auto existing = readKey(keyFile_);
        key_ = existing ? std::move(*existing) : createKey(keyFile_);
    }
    return key_;
}

std::string KeyFileDataProtection::protect(std::string_view plain)
{
    // A fresh random nonce is drawn for each call; it leads the output so unprotect can read it
    // back.
    Bytes out = secure_random::bytes(nonceSize);
    const Bytes sealed = ChaCha20Poly1305(key()).seal(out, toBytes(prefix), toBytes(plain));
    out.insert(out.end(), sealed.begin(), sealed.end());
    return std::string(prefix) + base64::encode(out);
}

std::optional<std::string> KeyFileDataProtection::unprotect(std::string_view stored)
{
    // Text without the prefix is returned exactly as stored.
    if (!stored.starts_with(prefix)) return std::string(stored);
    try {
        const Bytes data = base64::decode(stored.substr(prefix.size()));
        // Data shorter than a nonce cannot be valid; anything longer goes to open, which checks
        // the tag.
        if (data.size() < nonceSize) return std::nullopt;
        const ByteView nonce = ByteView(data).first(nonceSize);
        Bytes plain = ChaCha20Poly1305(key()).open(nonce, toBytes(prefix), ByteView(data).subspan(nonceSize));
        std::string text = toText(plain);
        // The plaintext buffer is wiped once it has been copied into the string.
        OPENSSL_cleanse(plain.data(), plain.size());
        return text;
    } catch (const std::exception&) {  // tampered or foreign (AuthenticationError), not Base64, no usable key
        return std::nullopt;
    }
}

}  // namespace pv
