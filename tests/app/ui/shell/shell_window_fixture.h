#pragma once

// The shell in an offscreen window, in a theme and a language, on a controller on fakes; pictures of
// the window go to the artefacts folder.
#include <QWidget>

#include "app/l10n/l10n_binding.h"
#include "app/theme/pv_motion.h"
#include "app/theme/pv_theme.h"
#include "app/ui/shell/app_shell.h"
#include "app/ui/widgets/pv_modal_route.h"
#include "tests/app/state/app_controller_fixture.h"
#include "tests/support/artifacts.h"

#include <memory>

namespace pv::test {

class ShellWindowTest : public AppControllerTest {
protected:
    ~ShellWindowTest() override
    {
        window_.reset();
        settle();
    }

    // The window and its shell, on the controller started before.
    void openWindow(const QString& lang, bool dark, QSize size)
    {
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
    template <class T>
    T* find(const QString& name = {}) const
    {
        return window_->findChild<T*>(name);
    }
    // The dialog on top that is not closing, if any.
    PvModalRoute* route() const
    {
        for (PvModalRoute* r : window_->findChildren<PvModalRoute*>())
            if (!r->isClosing()) return r;
        return nullptr;
    }
    void save(const QString& name) { window_->grab().save(QString::fromStdString(artifactPath(name.toStdString()))); }

    std::unique_ptr<QWidget> window_;
    AppShell* shell_ = nullptr;
};

}  // namespace pv::test
