#pragma once

#include "app/engine/clipboard.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pv {

// A clipboard for tests: the text is a field; writes are recorded and replace it.
class FakeClipboard final : public Clipboard {
public:
    QCoro::Task<std::optional<std::string>> readText() override
    {
        ++reads;
        if (readError) throw std::runtime_error(*readError);
        co_return text;
    }
    QCoro::Task<> writeText(std::string value) override
    {
        writes.push_back(value);
        text = std::move(value);
        co_return;
    }

    std::optional<std::string> text;
    std::optional<std::string> readError;
    std::vector<std::string> writes;
    int reads = 0;
};

}  // namespace pv
