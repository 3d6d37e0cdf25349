#pragma once

#include <QWidget>

namespace pv {

// A rounded square (radius 0.3 × size) on `surfaceAlt` with the initials centred in the brand
// colour at 0.4 × size, weight 700.
class PvAvatar final : public QWidget {
    Q_OBJECT
public:
    explicit PvAvatar(const QString& initials = {}, int size = 40, QWidget* parent = nullptr);

    void setInitials(const QString& initials);
    QString initials() const { return initials_; }
    void setAvatarSize(int size);
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString initials_;
    int size_;
};

}  // namespace pv
