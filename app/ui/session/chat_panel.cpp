/*
 * Shows a session engine's chat as bubbles in a scroll area and passes typed lines to the engine.
 * Each engine change runs refresh(), which builds bubbles only for the messages past the count
 * already shown, so the list grows by appending; any new message, including one just sent, reaches
 * the list through that same change. Scrolling to the end is deferred to the next event-loop turn
 * so the new bubbles have their sizes.
 */
#include "app/ui/session/chat_panel.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "app/l10n/l10n_binding.h"
#include "app/services/session/session_engine.h"
#include "app/theme/pv_colors.h"
#include "app/theme/pv_theme.h"
#include "app/theme/pv_typography.h"
#include "app/ui/widgets/pv_button.h"
#include "app/ui/widgets/pv_text.h"

namespace pv {
namespace {

// One message: at most 260 pixels wide, on the accent colour (mine) or the card colour.
class Bubble final : public QWidget {
public:
    Bubble(const QString& text, bool mine, QWidget* parent) : QWidget(parent), mine_(mine)
    {
        setMaximumWidth(260);
        // The Maximum horizontal policy lets a short message take a narrow bubble, up to the
        // 260-pixel cap.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(10, 6, 10, 6);
        auto* label = new PvText(text, {PvTypography::inter(13), 1.35, PvTone::text}, this);
        label->setWordWrap(true);
        // Text on this side's bubbles takes the on-colour, readable over the brand fill painted
        // below.
        if (mine) label->setColor(PvColors::onColor);
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(mine_ ? PvColors::brand : pv(this).surfaceAlt);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    bool mine_;
};

}  // namespace

ChatPanel::ChatPanel(SessionEngine* engine, QWidget* parent) : QWidget(parent), engine_(engine)
{
    setObjectName(QStringLiteral("chatPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    title_ = new PvText(QStringLiteral("Chat"), PvTypography::titleMedium(), this);
    column->addWidget(title_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* list = new QWidget();
    messages_ = new QVBoxLayout(list);
    messages_->setContentsMargins(0, 0, 4, 0);
    messages_->setSpacing(6);
    // The stretch is the first item and bubbles are appended after it, so a few messages sit at
    // the bottom of the area.
    messages_->addStretch(1);
    scroll_->setWidget(list);
    column->addWidget(scroll_, 1);

    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    input_ = new QLineEdit(this);
    input_->setObjectName(QStringLiteral("chatInput"));
    connect(input_, &QLineEdit::returnPressed, this, &ChatPanel::send);
    row->addWidget(input_, 1);
    auto* sendButton = new PvButton(PvButton::Variant::text, {}, [this] { send(); }, this);
    sendButton->setObjectName(QStringLiteral("chatSend"));
    sendButton->setIconCode(PvIcons::send);
    sendButton->setCompact(true);
    row->addWidget(sendButton);
    column->addLayout(row);

    // Runs again on each language change; the accessible names copy the translated placeholder and
    // tooltip.
    onLanguageChange(this, [this, sendButton] {
        input_->setPlaceholderText(tr2(this, "Écrire un message", "Write a message"));
        input_->setAccessibleName(input_->placeholderText());
        sendButton->setToolTip(tr2(this, "Envoyer", "Send"));
        sendButton->setAccessibleName(sendButton->toolTip());
    });
    // Without an engine nothing is connected: the list stays empty and send() does nothing.
    if (engine_) connect(engine_, &SessionEngine::changed, this, &ChatPanel::refresh);
    refresh();
    scrollToEnd();
}

void ChatPanel::refresh()
{
    if (!engine_) return;
    const std::vector<ChatMessage>& chat = engine_->state().chat;
    const int total = static_cast<int>(chat.size());
    // shown_ counts the messages already drawn; for example with shown_ at 3 and 5 messages, the
    // loop builds bubbles 3 and 4 and shown_ becomes 5.
    if (total == shown_) return;
    // Whether the view was within 4 pixels of the bottom is read before adding, so a reader
    // scrolled up is not pulled down.
    const bool atEnd = scroll_->verticalScrollBar()->value() >= scroll_->verticalScrollBar()->maximum() - 4;
    for (int i = shown_; i < total; ++i) {
        const ChatMessage& m = chat[static_cast<std::size_t>(i)];
        auto* bubble = new Bubble(QString::fromStdString(m.text), m.mine, messages_->parentWidget());
        messages_->insertWidget(messages_->count(), bubble, 0, m.mine ? Qt::AlignRight : Qt::AlignLeft);
    }
    shown_ = total;
    if (atEnd) scrollToEnd();
}

void ChatPanel::send()
{
    const QString text = input_->text().trimmed();
    if (text.isEmpty() || !engine_) return;
    engine_->sendChat(text.toStdString());
    input_->clear();
    scrollToEnd();
}

void ChatPanel::scrollToEnd()
{
    // After the next frame, once the new bubble has its size.
    QPointer<QScrollArea> scroll(scroll_);
    QTimer::singleShot(0, scroll_, [scroll] {
        if (scroll) scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    });
}

}  // namespace pv
