#pragma once

// Qt first: moc of Qt 6.4 cannot parse a C++20 standard header that comes before <QObject>.
#include <QDBusVariant>
#include <QObject>

#include <optional>

namespace pv {

// The desktop's preferences that the application follows: the colour scheme (the "system" theme)
// and whether animations are wanted. Main thread only.
class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopAppearance() override = default;

    virtual bool prefersDark() const = 0;
    // None: the desktop does not say.
    virtual std::optional<bool> animationsEnabled() const = 0;

signals:
    void changed();
};

// Reads the XDG desktop portal's settings over D-Bus (org.freedesktop.appearance color-scheme,
// org.gnome.desktop.interface enable-animations) and follows their changes. Without a portal: light,
// and the animations question left open.
class PortalDesktopAppearance final : public DesktopAppearance {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PortalDesktopAppearance)
public:
    explicit PortalDesktopAppearance(QObject* parent = nullptr);

    bool prefersDark() const override { return dark_; }
    std::optional<bool> animationsEnabled() const override { return animations_; }

    // color-scheme values: 1 prefers dark, 2 prefers light, 0 no preference (light).
    static bool darkFromColorScheme(unsigned value) { return value == 1; }

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read();

    bool dark_ = false;
    std::optional<bool> animations_;
};

}  // namespace pv
