#pragma once

#include "app/engine/app_links.h"

#include <optional>

namespace pv {

// Links as the single-instance server would hand them over: a starting link and later ones.
class FakeAppLinks final : public AppLinks {
public:
    std::optional<QString> initialLink() const override { return initial; }
    void send(const QString& link) { emit linkReceived(link); }

    std::optional<QString> initial;
};

}  // namespace pv
