#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace pv {

class Clock;
class Timer;

// A read-only box that shows an (already formatted) device ID with a copy button: `surfaceAlt`,
// radius 8, padding 14 × 10, the ID in Sora 26/700 with letter spacing 2.08 (#E6ECF8 on dark, navy
// on light), or "--- --- ---" when empty. The button calls on-copy, then shows a success check mark
// and the copied label for 1200 ms (cross-fading over 120 ms) before the copy label returns. A
// press during that time copies again and starts another 1200 ms period, but the label returns
// when the first one ends. The clock must outlive the box.
class PvIdBox final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kCopiedTime{1200};

    PvIdBox(Clock& clock, const QString& id = {}, const QString& copyLabel = {}, const QString& copiedLabel = {},
            std::function<void()> onCopy = {}, QWidget* parent = nullptr);
    ~PvIdBox() override;

    void setId(const QString& id);
    QString id() const { return id_; }
    // The text shown for the ID.
    QString shownId() const;
    void setLabels(const QString& copyLabel, const QString& copiedLabel);
    void setOnCopy(std::function<void()> onCopy);

    bool isCopied() const { return copied_; }
    // The label the button shows now.
    QString buttonLabel() const;
    QWidget* copyButton() const { return button_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void copy();
    void setCopied(bool copied);

    Clock& clock_;
    QString id_;
    QString copyLabel_;
    QString copiedLabel_;
    std::function<void()> onCopy_;
    QWidget* button_;
    bool copied_ = false;
    std::vector<std::unique_ptr<Timer>> periods_;
};

}  // namespace pv
