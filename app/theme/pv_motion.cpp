// GLib first: its headers use "signals" as a name, which Qt defines as a keyword macro.
#ifdef PV_HAVE_GIO
#include <gio/gio.h>
#endif

#include "app/theme/pv_motion.h"

#include <QByteArray>
#include <QVariant>
#include <QWidget>

namespace pv {
namespace {

constexpr char kProperty[] = "pvReducedMotion";

#ifdef PV_HAVE_GIO
// GNOME's "enable-animations", read through GSettings only when the schema is installed (creating
// settings for a missing schema aborts the process). Kept for the process: GSettings follows changes.
bool desktopReduced()
{
    static GSettings* settings = [] () -> GSettings* {
        GSettingsSchemaSource* source = g_settings_schema_source_get_default();
        if (!source) return nullptr;
        GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
        if (!schema) return nullptr;
        const bool has = g_settings_schema_has_key(schema, "enable-animations");
        g_settings_schema_unref(schema);
        return has ? g_settings_new("org.gnome.desktop.interface") : nullptr;
    }();
    return settings && !g_settings_get_boolean(settings, "enable-animations");
}
#else
bool desktopReduced() { return false; }
#endif

}  // namespace

bool PvMotion::reduced(const QWidget* w)
{
    for (const QWidget* p = w; p; p = p->parentWidget()) {
        const QVariant v = p->property(kProperty);
        if (v.isValid()) return v.toBool();
    }
    const QByteArray env = qgetenv("PV_REDUCED_MOTION").trimmed().toLower();
    if (env == "1" || env == "true") return true;
    if (env == "0" || env == "false") return false;
    return desktopReduced();
}

void PvMotion::setReduced(QWidget* root, bool reduced) { root->setProperty(kProperty, reduced); }

void PvMotion::clearReduced(QWidget* root) { root->setProperty(kProperty, QVariant()); }

}  // namespace pv
