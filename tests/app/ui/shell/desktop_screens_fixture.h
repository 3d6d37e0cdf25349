#pragma once

// The shell in a window on a controller on fakes, offscreen, for the address book, the settings, the
// permissions assistant and the tray.
#include <QTest>

#include "app/protocol/presence_message.h"
#include "tests/app/ui/shell/shell_window_fixture.h"

#include <memory>

namespace pv::test {

class DesktopScreensTest : public ShellWindowTest {
protected:
    void open(const QString& lang = QStringLiteral("en"), bool dark = false, QSize size = {1040, 700})
    {
        if (!c || !c->ready()) start();
        openWindow(lang, dark, size);
    }
    template <class T>
    T* inRoute(const QString& name) const
    {
        return route() ? route()->findChild<T*>(name) : nullptr;
    }
    void click(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    void presence(const std::string& pvId, bool online)
    {
        PresenceMessage m;
        m.items.push_back({pvId, online, std::nullopt});
        signaling.deliver(std::move(m));
        settle();
    }
};

}  // namespace pv::test
