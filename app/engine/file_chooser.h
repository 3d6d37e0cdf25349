#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace pv {

// The platform's file chooser: the user picks one existing local file. Main thread only.
class FileChooser {
public:
    virtual ~FileChooser() = default;

    // The chosen file's local path; none when the user cancelled or the chooser went away.
    // `parent`: a widget of the window the chooser belongs to (may be null).
    virtual QCoro::Task<std::optional<QString>> openFile(QWidget* parent, QString title) = 0;
};

}  // namespace pv
