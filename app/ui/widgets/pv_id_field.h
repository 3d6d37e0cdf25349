#pragma once

#include <QLineEdit>

#include <functional>

namespace pv {

// A one-line field for typing a device ID: hint "___ ___ ___", the text in Sora semi-bold and
// letter-spaced, every edit through PvIdInputFormatter, digits-only input hints, an optional suffix
// view at the end, Enter calls on-submitted with the field's text.
class PvIdField final : public QLineEdit {
    Q_OBJECT
public:
    explicit PvIdField(std::function<void(const QString&)> onSubmitted = {}, QWidget* parent = nullptr);

    void setOnSubmitted(std::function<void(const QString&)> onSubmitted);
    // Shows `suffix` (owned) inside the field at its right end.
    void setSuffix(QWidget* suffix);
    QWidget* suffix() const { return suffix_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeSuffix();

    std::function<void(const QString&)> onSubmitted_;
    QWidget* suffix_ = nullptr;
};

}  // namespace pv
