#pragma once

#include <QString>

#include "app/engine/tray_facility.h"
#include "app/models/app_settings.h"
#include "app/services/signaling/signaling_status.h"

#include <optional>
#include <string>
#include <vector>

namespace pv {

class L10n;

// The tray's texts in one language.
struct TrayLabels {
    const L10n* l10n = nullptr;  // the parameterised texts
    QString open, copyId, renew, incoming, endAll, settings, quit;

    static TrayLabels of(const L10n& l10n);
};

// What the tray shows of the controller.
struct TrayState {
    std::string myId;  // empty while unknown
    std::string sessionPassword;
    AppSettings settings;
    SignalingStatus signaling = SignalingStatus::disconnected;
    // The remote peer of the first hosted session that is connected: its name and device ID.
    std::optional<std::pair<std::string, std::string>> controlledBy;
    int connectedControlling = 0;
    int liveSessions = 0;  // connecting, connected or reconnecting, either side
};

QString trayStatusText(const TrayState& state, const TrayLabels& labels);
// The whole menu, in order: status, ID, password, open, copy, renew, incoming, end all, settings, quit.
std::vector<TrayMenuItem> trayMenu(const TrayState& state, const TrayLabels& labels);

}  // namespace pv
