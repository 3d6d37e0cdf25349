#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace pv {

// How screens give both texts inline and follow a language switch at once, without a restart.
//
//   onLanguageChange(this, [this] {
//       title_->setText(tr2(this, "Cet appareil", "This device"));
//   });
//
// The root calls setInterfaceLanguage(window, settings.locale); Qt passes the window's locale down
// to every child and sends each one a LocaleChange event, which re-runs the bound functions.

// The French text when the language around `w` is French, the English one otherwise.
QString tr2(const QWidget* w, const QString& fr, const QString& en);

// Runs `apply` now and again whenever the language around `w` changes (also when `w` is moved
// under a parent of another language). The binding lives as long as `w`.
void onLanguageChange(QWidget* w, std::function<void()> apply);

// Sets the interface language of a view tree (and the default for windows opened later) from a
// stored language code. An unsupported code shows English; the stored value is not touched.
void setInterfaceLanguage(QWidget* root, const QString& languageCode);

}  // namespace pv
