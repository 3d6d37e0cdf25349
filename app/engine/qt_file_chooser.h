#pragma once

#include "app/engine/file_chooser.h"

namespace pv {

// The file chooser as a window-modal QFileDialog, opened without blocking the event loop.
class QtFileChooser final : public FileChooser {
public:
    QCoro::Task<std::optional<QString>> openFile(QWidget* parent, QString title) override;
};

}  // namespace pv
