#pragma once

#include <QWidget>

#include "app/theme/pv_icons.h"

namespace pv {

class PvIcon;
class PvText;

// An empty state: centred with 32 pixels of padding, a 36-pixel icon in `textMuted`, 10 pixels, then
// the message centred in `textMuted`.
class PvEmpty final : public QWidget {
    Q_OBJECT
public:
    explicit PvEmpty(const QString& message = {}, PvIconCode icon = PvIcons::inbox, QWidget* parent = nullptr);

    void setMessage(const QString& message);
    QString message() const;
    void setIcon(PvIconCode icon);

private:
    PvIcon* icon_;
    PvText* message_;
};

}  // namespace pv
