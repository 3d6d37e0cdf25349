#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace pv::server {

// `T` split into independent parts, each behind its own mutex, chosen by the hash of a key: the
// signaling state has no lock that every message takes.
template <class T, std::size_t N = 64>
class Sharded final {
public:
    struct Part {
        template <class... Args>
        explicit Part(const Args&... args) : value(args...)
        {
        }
        std::mutex mutex;
        T value;
    };

    // Every part is T(args...).
    template <class... Args>
    explicit Sharded(const Args&... args)
    {
        for (auto& p : parts_) p = std::make_unique<Part>(args...);
    }

    Part& of(std::string_view key) { return *parts_[std::hash<std::string_view>{}(key) % N]; }
    Part& of(std::uint64_t key) { return *parts_[key % N]; }

    // fn(T&) on every part in turn, each under its lock.
    template <class Fn>
    void forEach(Fn&& fn)
    {
        for (auto& p : parts_) {
            std::lock_guard lock(p->mutex);
            fn(p->value);
        }
    }

private:
    std::array<std::unique_ptr<Part>, N> parts_;
};

}  // namespace pv::server
