#include "app/engine/config_folder.h"

#include <QStandardPaths>

namespace pv {

std::filesystem::path configFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(base.toStdString()) / "peraview";
}

}  // namespace pv
