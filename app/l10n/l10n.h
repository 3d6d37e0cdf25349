#pragma once

#include <QLocale>
#include <QString>

class QWidget;

namespace pv {

// The texts of one interface language. Two kinds exist, L10nEn and L10nFr; screens give both forms
// of their texts inline and pick the French one when the language is French (pick(), tr2()).
class L10n {
public:
    virtual ~L10n() = default;

    // The canonical locale name: "en" or "fr".
    virtual QString localeName() const = 0;
    virtual QString trayControlledBy(const QString& name) const = 0;
    virtual QString traySessions(int count) const = 0;
    virtual QString trayPassword(const QString& password) const = 0;

    bool isFrench() const { return localeName().startsWith(QLatin1String("fr")); }
    // The Qt locale whose month names and patterns the date texts use.
    QLocale locale() const { return isFrench() ? QLocale(QLocale::French) : QLocale(QLocale::English); }
    QString pick(const QString& fr, const QString& en) const { return isFrench() ? fr : en; }

    // The language of the view tree around `w`: the locale that the root set on its window (Qt
    // passes a widget's locale down to its children), else the default locale. Never null.
    static const L10n& of(const QWidget* w);
};

// Whether a locale's language is one of the interface's ("en", "fr"; countries are ignored).
bool isSupportedL10n(const QLocale& locale);
// L10nFr for French, L10nEn for English and, as the supported locales' first entry, for any other
// language: a stored "de" shows English while the stored setting keeps "de".
const L10n& lookupL10n(const QLocale& locale);
// The same from a stored language code such as "fr", "en" or "de".
const L10n& resolveL10n(const QString& languageCode);

}  // namespace pv
