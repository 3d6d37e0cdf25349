#pragma once

#include "app/engine/clipboard.h"

namespace pv {

// The clipboard of the Qt GUI application (QGuiApplication::clipboard()). Needs a QGuiApplication.
class QtClipboard final : public Clipboard {
public:
    QCoro::Task<std::optional<std::string>> readText() override;
    QCoro::Task<> writeText(std::string text) override;
};

}  // namespace pv
