#pragma once

#include "app/engine/file_chooser.h"

#include <vector>

namespace pv {

// Answers every chooser with `next` (none: the user cancelled) and records the titles asked with.
class FakeFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<QString>> openFile(QWidget*, QString title) override
    {
        titles.push_back(title);
        co_return next;
    }

    std::optional<QString> next;
    std::vector<QString> titles;
};

}  // namespace pv
