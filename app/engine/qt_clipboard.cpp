/*
 * Reads and writes plain text on the application's clipboard. Both coroutines finish without
 * suspending, and both throw std::runtime_error when there is no clipboard.
 */
#include "app/engine/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <stdexcept>

namespace pv {
namespace {

QClipboard& systemClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw std::runtime_error("no clipboard");
    return *clipboard;
}

}  // namespace

QCoro::Task<std::optional<std::string>> QtClipboard::readText()
{
    const QMimeData* data = systemClipboard().mimeData();
    // No data, or data without text, reads as none rather than as an empty string.
    if (!data || !data->hasText()) co_return std::nullopt;
    co_return data->text().toStdString();
}

QCoro::Task<> QtClipboard::writeText(std::string text)
{
    systemClipboard().setText(QString::fromStdString(text));
    co_return;
}

}  // namespace pv
