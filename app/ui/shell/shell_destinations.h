/*
 * Holds the shell's four destinations in the order shown everywhere, each with an icon and a
 * French and English label.
 */
#pragma once

#include <QString>

#include "app/theme/pv_icons.h"

#include <array>

namespace pv {

// The shell's destinations, in order: home, address book, history, settings.
struct ShellDestination {
    PvIconCode icon;
    QString fr;
    QString en;
};

// The values are the indices into shellDestinations and the shell's content pages.
enum class ShellPage { home = 0, contacts = 1, history = 2, settings = 3 };

inline std::array<ShellDestination, 4> shellDestinations()
{
    return {{
        {PvIcons::home, QStringLiteral("Accueil"), QStringLiteral("Home")},
        {PvIcons::importContacts, QStringLiteral("Carnet d'adresses"), QStringLiteral("Address book")},
        {PvIcons::schedule, QStringLiteral("Historique"), QStringLiteral("History")},
        {PvIcons::settings, QStringLiteral("Paramètres"), QStringLiteral("Settings")},
    }};
}

}  // namespace pv
