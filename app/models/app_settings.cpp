/*
 * Implements the three conversions of the settings value type. copyWith copies the current
 * settings and overwrites only the fields whose Changes entry holds a value. fromJson takes every
 * fallback from a default-constructed AppSettings, so the defaults are defined once, in the
 * struct. toJson writes every field under its snake_case key, and trustAccountDevices is stored
 * under "trust_account_devices_opt_in".
 */
#include "app/models/app_settings.h"

#include "app/models/copy_with.h"
#include "app/util/json_reader.h"

namespace pv {
AppSettings AppSettings::copyWith(const Changes& c) const
{
    // Starting from a full copy means fields with no Changes entry (qualityMode, deviceName,
    // hideDockIcon) always carry over; Changes with only locale set to "en", applied to default
    // settings, gives locale "en" and leaves everything else unchanged.
    AppSettings s = *this;
    assignIfSet(s.displayName, c.displayName);
    assignIfSet(s.locale, c.locale);
    assignIfSet(s.themeMode, c.themeMode);
    assignIfSet(s.acceptsIncoming, c.acceptsIncoming);
    assignIfSet(s.autoLock, c.autoLock);
    assignIfSet(s.telemetry, c.telemetry);
    assignIfSet(s.allowList, c.allowList);
    assignIfSet(s.blockList, c.blockList);
    assignIfSet(s.permanentPasswordSet, c.permanentPasswordSet);
    assignIfSet(s.runInBackground, c.runInBackground);
    assignIfSet(s.launchAtLogin, c.launchAtLogin);
    assignIfSet(s.floatingSessionTools, c.floatingSessionTools);
    assignIfSet(s.showSessionStats, c.showSessionStats);
    assignIfSet(s.miniWhenHosted, c.miniWhenHosted);
    assignIfSet(s.touchPointerMode, c.touchPointerMode);
    assignIfSet(s.trustAccountDevices, c.trustAccountDevices);
    assignIfSet(s.autoAcceptSessionPassword, c.autoAcceptSessionPassword);
    return s;
}

AppSettings AppSettings::fromJson(const Json& json)
{
    const JsonReader r(json);
    // d serves only as the source of defaults; taking each fallback from it keeps fromJson in step
    // when a default in the struct changes.
    const AppSettings d;
    AppSettings s;
    s.displayName = r.string("display_name", d.displayName);
    s.locale = r.string("locale", d.locale);
    s.themeMode = r.string("theme_mode", d.themeMode);
    s.acceptsIncoming = r.boolean("accepts_incoming", d.acceptsIncoming);
    s.autoLock = r.boolean("auto_lock", d.autoLock);
    s.telemetry = r.boolean("telemetry", d.telemetry);
    // Unlike the other fields, the two lists get no fallback from d; the struct's defaults for
    // both are empty.
    s.allowList = r.stringList("allow_list");
    s.blockList = r.stringList("block_list");
    s.permanentPasswordSet = r.boolean("permanent_password_set", d.permanentPasswordSet);
    s.qualityMode = r.string("quality_mode", d.qualityMode);
    s.deviceName = r.string("device_name", d.deviceName);
    s.runInBackground = r.boolean("run_in_background", d.runInBackground);
    s.hideDockIcon = r.boolean("hide_dock_icon", d.hideDockIcon);
    s.launchAtLogin = r.boolean("launch_at_login", d.launchAtLogin);
    s.floatingSessionTools = r.boolean("floating_session_tools", d.floatingSessionTools);
    s.showSessionStats = r.boolean("show_session_stats", d.showSessionStats);
    s.miniWhenHosted = r.boolean("mini_when_hosted", d.miniWhenHosted);
    s.touchPointerMode = r.string("touch_pointer_mode", d.touchPointerMode);
    // The key has an "_opt_in" suffix that the field name lacks; toJson writes the same key, so a
    // round trip keeps the value.
    s.trustAccountDevices = r.boolean("trust_account_devices_opt_in", d.trustAccountDevices);
    s.autoAcceptSessionPassword = r.boolean("auto_accept_session_password", d.autoAcceptSessionPassword);
    return s;
}

Json AppSettings::toJson() const
{
    Json j = Json::object();
    j["display_name"] = displayName;
    j["locale"] = locale;
    j["theme_mode"] = themeMode;
    j["accepts_incoming"] = acceptsIncoming;
    j["auto_lock"] = autoLock;
    j["telemetry"] = telemetry;
    j["allow_list"] = allowList;
    j["block_list"] = blockList;
    j["permanent_password_set"] = permanentPasswordSet;
    j["quality_mode"] = qualityMode;
    j["device_name"] = deviceName;
    j["run_in_background"] = runInBackground;
    j["hide_dock_icon"] = hideDockIcon;
    j["launch_at_login"] = launchAtLogin;
    j["floating_session_tools"] = floatingSessionTools;
    j["show_session_stats"] = showSessionStats;
    j["mini_when_hosted"] = miniWhenHosted;
    j["touch_pointer_mode"] = touchPointerMode;
    j["trust_account_devices_opt_in"] = trustAccountDevices;
    j["auto_accept_session_password"] = autoAcceptSessionPassword;
    return j;
}

}  // namespace pv
