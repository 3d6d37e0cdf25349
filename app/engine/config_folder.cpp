/*
 * Joins the user's generic configuration location with the profile-suffixed folder name; nothing
 * is created on disk.
 */
#include "app/engine/config_folder.h"

#include "app/engine/profile.h"

#include <QStandardPaths>

namespace pv {

std::filesystem::path configFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(base.toStdString()) / Profile::suffixed(QStringLiteral("peraview")).toStdString();
}

}  // namespace pv
