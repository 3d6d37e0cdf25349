#pragma once

#include <qcoro/qcorotask.h>

#include "app/models/contact.h"
#include "app/models/session_right.h"

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace pv {

class AppController;
class SessionEngine;

// How the sheet was reached: a link opens it filled in with the focus on Connect, so one press
// connects and nothing happens without it; linkToAccount (a link the user agreed to link to the
// account) also links the device once the session connects.
enum class ConnectSheetEntry { normal, link, linkToAccount };

// The one way every screen starts an outgoing session: brings a running session with the device
// forward, refuses this device's own ID, connects at once to a trusted account device or with a
// remembered password, and otherwise asks for the remote password in a sheet.
QCoro::Task<> showConnectSheet(QWidget* context, AppController& controller, std::string pvId,
                               std::optional<Contact> contact = std::nullopt,
                               std::optional<std::string> initialPassword = std::nullopt,
                               std::optional<std::vector<SessionRight>> rights = std::nullopt,
                               ConnectSheetEntry entry = ConnectSheetEntry::normal);

// Starts the session and opens its page. Empty password without trust: nothing (null). With
// `remember`, the password is kept once the session connects and forgotten on "bad_password"; a
// trusted attempt refused with "bad_password" marks the device as needing a password next time.
SessionEngine* goConnect(QWidget* context, AppController& controller, const std::string& pvId,
                         const std::string& password, std::optional<std::vector<SessionRight>> rights, bool trusted,
                         bool remember);

}  // namespace pv
