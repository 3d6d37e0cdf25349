#pragma once

#include <QWidget>

class QVBoxLayout;
class QHBoxLayout;

namespace pv {

class PvGhostButton;
class PvText;

// A panel on the `surface` colour with a `border` outline and radius 12. With a title it shows a
// header row (title in title medium, the subtitle 2 pixels below it in body small, the action at
// the right end), then 12 pixels, then the content. Expand lets the content take the remaining
// height. The card owns its content and action.
class PvCard final : public QWidget {
    Q_OBJECT
public:
    explicit PvCard(QWidget* content = nullptr, int padding = 16, QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setAction(PvGhostButton* action);
    void setExpand(bool expand);
    void setPadding(int padding);

    PvText* titleLabel() const { return title_; }
    PvText* subtitleLabel() const { return subtitle_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void refreshHeader();

    QVBoxLayout* layout_;
    QWidget* header_;
    QHBoxLayout* headerRow_;
    PvText* title_;
    PvText* subtitle_;
    PvGhostButton* action_ = nullptr;
    QWidget* content_ = nullptr;
    bool expand_ = false;
};

}  // namespace pv
