#include "app/engine/qt_file_chooser.h"

#include <QFileDialog>
#include <QPointer>

#include "app/engine/completion.h"

namespace pv {

QCoro::Task<std::optional<QString>> QtFileChooser::openFile(QWidget* parent, QString title)
{
    auto* dialog = new QFileDialog(parent ? parent->window() : nullptr, title);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog may go with its window before it answers: the destroyed signal completes the wait too.
    Completion<std::optional<QString>> chosen;
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString& path) { chosen.complete(path); });
    QObject::connect(dialog, &QDialog::rejected, dialog, [chosen] { chosen.complete(std::nullopt); });
    QObject::connect(dialog, &QObject::destroyed, [chosen] { chosen.complete(std::nullopt); });
    dialog->open();
    co_return co_await chosen;
}

}  // namespace pv
