/*
 * Binds widget texts to the interface language: a watcher object parented to the widget runs a
 * function again on each LocaleChange, and setInterfaceLanguage sets the locale that sends those
 * events.
 */
#include "app/l10n/l10n_binding.h"

#include <QEvent>
#include <QWidget>

#include "app/l10n/l10n.h"

namespace pv {
namespace {

class LanguageWatcher final : public QObject {
public:
    LanguageWatcher(QWidget* w, std::function<void()> apply) : QObject(w), apply_(std::move(apply))
    {
        w->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::LocaleChange && watched == parent()) apply_();
        // Events of other objects are passed over, and returning false lets the widget handle the
        // event as well.
        return false;
    }

private:
    std::function<void()> apply_;
};

}  // namespace

QString tr2(const QWidget* w, const QString& fr, const QString& en) { return L10n::of(w).pick(fr, en); }

void onLanguageChange(QWidget* w, std::function<void()> apply)
{
    apply();
    new LanguageWatcher(w, std::move(apply));
}

void setInterfaceLanguage(QWidget* root, const QString& languageCode)
{
    const QLocale locale = resolveL10n(languageCode).locale();
    QLocale::setDefault(locale);
    root->setLocale(locale);
}

}  // namespace pv
