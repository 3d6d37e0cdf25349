#pragma once

#include <qcoro/qcorotask.h>

#include <optional>
#include <string>

namespace pv {

// The system clipboard as plain text (UTF-8). Main thread only. Failures throw; callers catch them.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // The current text, or none when the clipboard holds no text.
    virtual QCoro::Task<std::optional<std::string>> readText() = 0;
    virtual QCoro::Task<> writeText(std::string text) = 0;
};

}  // namespace pv
