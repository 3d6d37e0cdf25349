#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>

namespace pv::test {

// Runs a coroutine to completion on a nested event loop and gives its value or rethrows its
// exception. Use this instead of QCoro::waitFor directly: QCoro 0.8's waitFor never returns when the
// task throws.
template <typename T>
T runTask(QCoro::Task<T> task)
{
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        auto wrapper = [](QCoro::Task<T> inner, std::exception_ptr* err) -> QCoro::Task<> {
            try {
                co_await std::move(inner);
            } catch (...) {
                *err = std::current_exception();
            }
        };
        QCoro::waitFor(wrapper(std::move(task), &error));
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> value;
        auto wrapper = [](QCoro::Task<T> inner, std::optional<T>* out, std::exception_ptr* err) -> QCoro::Task<> {
            try {
                out->emplace(co_await std::move(inner));
            } catch (...) {
                *err = std::current_exception();
            }
        };
        QCoro::waitFor(wrapper(std::move(task), &value, &error));
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
}

}  // namespace pv::test
