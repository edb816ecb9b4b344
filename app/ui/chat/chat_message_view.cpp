/*
 * Two stacked pages, a settings row and a typing row are built once in the constructor; afterwards
 * showSession sets what is visible from its arguments alone. The typing row is handed to the
 * transcript, which moves it into its own viewport and places it under the last bubble. Pinch
 * events arrive through one event filter and end as a font size in the app settings. Nothing here
 * applies that size directly: it reaches the transcript as the fontSize argument of a later
 * showSession call.
 */
#include "ui/chat/chat_message_view.h"

#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"
#include "ui/chat/chat_transcript.h"
#include "ui/icons/icon_painter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QPainter>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelvora {

// The 16-pixel progress ring of the typing row.
class ChatSpinner : public QWidget {
  public:
    // The timer is only configured here and stays stopped until setRunning. At 12 degrees every 16
    // ms a full turn takes 30 ticks, about half a second.
    explicit ChatSpinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        _timer.setInterval(16);
        connect(&_timer, &QTimer::timeout, this, [this] {
            _angle = (_angle + 12) % 360;
            update();
        });
    }
    // The angle is kept across a stop, so the arc resumes where it stood.
    void setRunning(bool on) { on ? _timer.start() : _timer.stop(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ChatTranscript::kAccent, 2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise; the negative start
        // makes the ring turn clockwise, and 270 * 16 spans three quarters of it. The 14-pixel box
        // inset by one leaves room for half of the 2-pixel pen on each side, so the stroke fills
        // the 16 pixels without being clipped.
        p.drawArc(QRectF(1, 1, 14, 14), -_angle * 16, 270 * 16);
    }

  private:
    QTimer _timer;
    int _angle = 0;
};

ChatMessageView::ChatMessageView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* stackHost = new QWidget(this);
    _stack = new QStackedLayout(stackHost);

    _empty = new QWidget(stackHost);
    auto* emptyColumn = new QVBoxLayout(_empty);
    // This stretch and the one after the hint share the spare height, which keeps the icon and the
    // text centred vertically.
    emptyColumn->addStretch();
    auto* sparkle = new QLabel(_empty);
    QColor faded = ChatTranscript::kAccent;
    faded.setAlphaF(0.55f);
    sparkle->setPixmap(IconPainter::pixmap(IconFamily::line, QStringLiteral("auto_awesome"), faded, 48));
    sparkle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(sparkle);
    emptyColumn->addSpacing(12);
    auto* hint = new QLabel(L10nService::instance().tr(QStringLiteral("aiChatEmptyHint")), _empty);
    hint->setObjectName(QStringLiteral("aiChatEmptyHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: #6B7280; font-size: 12pt;"));
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch();
    _stack->addWidget(_empty);

    _transcript = new ChatTranscript(stackHost);
    _stack->addWidget(_transcript);
    column->addWidget(stackHost, 1);

    _settings = new QPushButton(L10nService::instance().tr(QStringLiteral("aiChatOpenSettings")), this);
    _settings->setObjectName(QStringLiteral("aiChatOpenSettings"));
    _settings->setCursor(Qt::PointingHandCursor);
    _settings->setStyleSheet(QStringLiteral("QPushButton { background: #0D47A1; color: white; border: none; border-radius: 8px;"
                                            " padding: 6px 14px; font-weight: 600; }"));
    // Hidden until showSession finds a last message that asks for the settings.
    _settings->hide();
    connect(_settings, &QPushButton::clicked, this, &ChatMessageView::settingsRequested);
    auto* settingsRow = new QHBoxLayout();
    settingsRow->setContentsMargins(48, 4, 12, 8);
    settingsRow->addWidget(_settings);
    settingsRow->addStretch();
    column->addLayout(settingsRow);

    _typing = new QWidget(this);
    auto* typingRow = new QHBoxLayout(_typing);
    typingRow->setContentsMargins(0, 4, 0, 4);
    auto* avatar = new QLabel(QStringLiteral("✦"), _typing);
    avatar->setStyleSheet(QStringLiteral("color: #0D47A1;"));
    typingRow->addWidget(avatar);
    typingRow->addSpacing(8);
    auto* bubble = new QFrame(_typing);
    bubble->setStyleSheet(QStringLiteral("QFrame { background: #F3F4F6; border-radius: 10px; }"));
    auto* bubbleRow = new QHBoxLayout(bubble);
    bubbleRow->setContentsMargins(10, 6, 10, 6);
    _spinner = new ChatSpinner(bubble);
    bubbleRow->addWidget(_spinner);
    bubbleRow->addSpacing(8);
    _stop = new QToolButton(bubble);
    _stop->setText(QStringLiteral("■"));
    _stop->setToolTip(L10nService::instance().tr(QStringLiteral("aiChatStopGeneration")));
    _stop->setStyleSheet(QStringLiteral("QToolButton { background: #FEE2E2; border: 1px solid #EF4444; border-radius: 14px;"
                                        " color: #991B1B; padding: 2px 8px; }"));
    // The click goes straight to the service; the row and the spinner change only when showSession
    // is called again.
    connect(_stop, &QToolButton::clicked, this, [] { aiChatService().stopGeneration(); });
    bubbleRow->addWidget(_stop);
    typingRow->addWidget(bubble);
    // The transcript becomes the parent of the row and hides it, so the parent given at its
    // creation is only temporary.
    _transcript->setTypingBubble(_typing);

    // The pinch reaches whichever of the two is shown.
    for (QWidget* w : {static_cast<QWidget*>(_empty), static_cast<QWidget*>(_transcript->viewport()), static_cast<QWidget*>(this)})
        w->installEventFilter(this);
}

// The transcript must be updated before setTyping, because the typing row takes its room in the
// block after the last bubble, and that bubble may just have been added. A missing session and one
// without messages count alike as empty, and then the hint wins even while generating is true.
void ChatMessageView::showSession(const std::shared_ptr<AiChatSession>& session, bool generating, double fontSize) {
    const bool empty = !session || session->messages.isEmpty();
    // Null makes the transcript drop its bubbles, so the hidden page keeps nothing of the previous
    // chat.
    _transcript->showSession(empty ? nullptr : session, fontSize, generating);
    _stack->setCurrentWidget(empty ? _empty : static_cast<QWidget*>(_transcript));
    _transcript->setTyping(generating && !empty);
    _spinner->setRunning(generating && !empty);
    // The order of the tests matters: messages.last() is reached only once the session is known to
    // exist and to hold a message.
    const bool needsSettings = !empty && !generating && session->messages.last()->needsSettings;
    _settings->setVisible(needsSettings);
}

bool ChatMessageView::showsEmptyHint() const {
    return _stack->currentWidget() == _empty;
}

bool ChatMessageView::showsTypingRow() const {
    return _transcript->typingShown();
}

bool ChatMessageView::eventFilter(QObject* watched, QEvent* event) {
    // Only gestures that _pinch handles are swallowed; other native gestures go on to the watched
    // widget.
    if (event->type() == QEvent::NativeGesture && _pinch(event)) return true;
    return QWidget::eventFilter(watched, event);
}

bool ChatMessageView::_pinch(QEvent* event) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    switch (gesture->gestureType()) {
    case Qt::BeginNativeGesture:
        _pinchBaseFont = appSettings().aiChatFontSize();
        _pinchScale = 1.0;
        return true;
    case Qt::ZoomNativeGesture:
        // Each event carries the change since the previous one.
        _pinchScale *= 1.0 + gesture->value();
        // Without a begin event there is no base size, and the setting stays as it is.
        if (_pinchBaseFont) appSettings().setAiChatFontSize(*_pinchBaseFont * _pinchScale);
        return true;
    case Qt::EndNativeGesture:
        _pinchBaseFont.reset();
        return true;
    default:
        return false;
    }
}

} // namespace zelvora
