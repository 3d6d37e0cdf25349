#pragma once

#include <QString>

class QWidget;

namespace pv {

class Clock;

// The pictures of the gallery. Each builds a window, themes it, sets its language and returns it
// laid out and ready to grab; the caller owns it.
namespace GalleryScenes {
QWidget* controls(Clock& clock, bool dark, const QString& lang);
QWidget* dialog(Clock& clock, bool dark, const QString& lang);
QWidget* sheet(Clock& clock, bool dark, const QString& lang);
QWidget* snack(Clock& clock, bool dark, const QString& lang);
// Three frames of the splash animation side by side (t = 0.35, 0.65, 1).
QWidget* splash(Clock& clock, bool dark);
// Every scene at once, in one window with tabs, for the live gallery.
QWidget* live(Clock& clock);
}  // namespace GalleryScenes

}  // namespace pv
