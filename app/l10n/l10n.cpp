#include "app/l10n/l10n.h"

#include <QWidget>

#include "app/l10n/l10n_en.h"
#include "app/l10n/l10n_fr.h"

namespace pv {

const L10n& L10n::of(const QWidget* w) { return lookupL10n(w ? w->locale() : QLocale()); }

bool isSupportedL10n(const QLocale& locale)
{
    return locale.language() == QLocale::English || locale.language() == QLocale::French;
}

const L10n& lookupL10n(const QLocale& locale)
{
    static const L10nEn en;
    static const L10nFr fr;
    if (locale.language() == QLocale::French) return fr;
    return en;
}

const L10n& resolveL10n(const QString& languageCode)
{
    // Only the language part counts; a code QLocale does not know resolves to English too.
    const QString lang = languageCode.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (lang == QLatin1String("fr")) return lookupL10n(QLocale(QLocale::French));
    return lookupL10n(QLocale(QLocale::English));
}

}  // namespace pv
