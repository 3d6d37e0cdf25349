// One frame encrypted by one side and decrypted by the other, as on a session's data channels:
// small control messages (100 bytes) and file chunks (64 KiB).
#include "app/services/crypto/session_cipher.h"

#include <benchmark/benchmark.h>

namespace {

void encryptThenDecrypt(benchmark::State& state)
{
    const pv::Bytes key(32, 0x42);
    pv::SessionCipher controller(key, pv::SessionCipher::controllerDirection);
    pv::SessionCipher host(key, pv::SessionCipher::hostDirection);
    const pv::Bytes plaintext(static_cast<std::size_t>(state.range(0)), 0x61);
    for (auto _ : state) {
        const pv::Bytes frame = controller.encrypt(plaintext);
        pv::Bytes back = host.decrypt(frame);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(encryptThenDecrypt)->Arg(100)->Arg(64 * 1024);

void encryptOnly(benchmark::State& state)
{
    pv::SessionCipher controller(pv::Bytes(32, 0x42), pv::SessionCipher::controllerDirection);
    const pv::Bytes plaintext(static_cast<std::size_t>(state.range(0)), 0x61);
    for (auto _ : state) {
        pv::Bytes frame = controller.encrypt(plaintext);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(encryptOnly)->Arg(100)->Arg(64 * 1024);

}  // namespace
