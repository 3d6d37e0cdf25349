#pragma once

#include <QWidget>

namespace pv {

class Clock;

// One page with every control of the design system, grouped in cards, texts in both languages.
class GalleryPage final : public QWidget {
    Q_OBJECT
public:
    GalleryPage(Clock& clock, QWidget* parent = nullptr);

    // Puts the interactive demos into their hover, press and copied states for a still picture.
    void stageForPicture();

private:
    QWidget* buttons();
    QWidget* presence();
    QWidget* panels();
    QWidget* idViews();
    QWidget* texts();
    QWidget* controls();
    QWidget* typography();

    Clock& clock_;
    QList<QWidget*> hoverDemos_;
    QList<QWidget*> pressDemos_;
    QWidget* copiedDemo_ = nullptr;
};

}  // namespace pv
