#pragma once

// The shell in a window on a controller on fakes, offscreen, for the address book, the settings, the
// permissions assistant and the tray; pictures go to PV_ARTIFACTS_DIR (default build/artifacts).
#include <QDir>
#include <QTest>

#include "app/l10n/l10n_binding.h"
#include "app/protocol/presence_message.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_theme.h"
#include "app/ui/shell/app_shell.h"
#include "app/ui/widgets/pv_modal_route.h"
#include "tests/app/state/app_controller_fixture.h"

#include <memory>

namespace pv::test {

class DesktopScreensTest : public AppControllerTest {
protected:
    void open(const QString& lang = QStringLiteral("en"), bool dark = false, QSize size = {1040, 700})
    {
        if (!c || !c->ready()) start();
        window_ = std::make_unique<QWidget>();
        window_->setAttribute(Qt::WA_DontShowOnScreen);
        window_->resize(size);
        (dark ? PvTheme::dark() : PvTheme::light()).apply(window_.get());
        setInterfaceLanguage(window_.get(), lang);
        PvMotion::setReduced(window_.get(), true);
        shell_ = new AppShell(*c, clock, window_.get());
        shell_->setGeometry(window_->rect());
        window_->show();
        settle();
    }
    ~DesktopScreensTest() override
    {
        window_.reset();
        settle();
    }

    template <class T>
    T* find(const QString& name = {}) const
    {
        return window_->findChild<T*>(name);
    }
    PvModalRoute* route() const
    {
        for (PvModalRoute* r : window_->findChildren<PvModalRoute*>())
            if (!r->isClosing()) return r;
        return nullptr;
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
    void save(const QString& name)
    {
        const QByteArray env = qgetenv("PV_ARTIFACTS_DIR");
        QDir dir(env.isEmpty() ? QStringLiteral(PV_ARTIFACTS_DEFAULT) : QString::fromLocal8Bit(env));
        dir.mkpath(QStringLiteral("."));
        window_->grab().save(dir.filePath(name + QStringLiteral(".png")));
    }

    std::unique_ptr<QWidget> window_;
    AppShell* shell_ = nullptr;
};

}  // namespace pv::test
