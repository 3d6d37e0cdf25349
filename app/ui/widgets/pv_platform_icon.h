#pragma once

#include <QWidget>

#include "app/theme/pv_icons.h"

namespace pv {

// The icon for a platform text, compared in lower case: "macos"/"ios" an apple, "android" an
// android, "windows" an outlined desktop, "linux" an outlined computer, "web" a globe; anything
// else none.
PvIconCode platformIconData(const QString& platform);

// A 14-pixel `textMuted` icon for the platform, with the platform text as its tooltip; empty (and
// zero-sized) for other platforms.
class PvPlatformIcon final : public QWidget {
    Q_OBJECT
public:
    explicit PvPlatformIcon(const QString& platform = {}, QWidget* parent = nullptr);

    void setPlatform(const QString& platform);
    PvIconCode icon() const { return icon_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    PvIconCode icon_ = PvIcons::none;
};

}  // namespace pv
