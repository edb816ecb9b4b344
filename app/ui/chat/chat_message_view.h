#pragma once

#include "services/chat/ai_chat_service.h"

#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QToolButton;

namespace zelvora {

class ChatTranscript;
class ChatSpinner;

// The upper part of the chat column: the empty hint or the transcript, which while an answer is
// being generated ends with the typing bubble and its stop button. A touchpad pinch sets the chat
// font size.
class ChatMessageView : public QWidget {
    Q_OBJECT
  public:
    explicit ChatMessageView(QWidget* parent = nullptr);

    void showSession(const std::shared_ptr<AiChatSession>& session, bool generating, double fontSize);
    ChatTranscript* transcript() const { return _transcript; }
    bool showsEmptyHint() const;
    bool showsTypingRow() const;
    QToolButton* stopButton() const { return _stop; }
    QWidget* typingBubble() const { return _typing; }
    // Under an answer that failed for want of a provider, key or address: opens the AI settings.
    QPushButton* settingsButton() const { return _settings; }

  Q_SIGNALS:
    void settingsRequested();

  public:
    std::optional<double> pinchBaseFont() const { return _pinchBaseFont; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool _pinch(QEvent* event);

    QStackedLayout* _stack = nullptr;
    QWidget* _empty = nullptr;
    ChatTranscript* _transcript = nullptr;
    QWidget* _typing = nullptr;
    ChatSpinner* _spinner = nullptr;
    QToolButton* _stop = nullptr;
    QPushButton* _settings = nullptr;
    std::optional<double> _pinchBaseFont;
    double _pinchScale = 1.0;
};

} // namespace zelvora
