#pragma once

#include "services/analysis/rev_talk_session.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class QVariantAnimation;

namespace zelvora {

// The screen of one analysis talk: engine picker and cost, the messages, the busy and error lines
// and the input. The reader's and the desktop's talk panels configure it.
class RevTalkView : public QWidget {
    Q_OBJECT
  public:
    // Takes `session`.
    RevTalkView(RevTalkSession* session, QWidget* parent = nullptr);

    RevTalkSession* session() const { return _session; }
    // Loads, then sends a first question that is not blank.
    void start(const std::optional<QString>& initial);
    void setTitle(const QString& title, const QString& subtitle);
    // Adds a line above the messages (the desktop's item box).
    void setIntro(QWidget* intro);

    // The close button; without one set it closes the overlay that holds the view.
    std::function<void()> onClose;
    // "Put into proposal" under answers that carry a corrected paragraph (reader talk only).
    std::function<void(const QString& text)> onApply;

    QPlainTextEdit* input() const { return _input; }
    QPushButton* sendButton() const { return _send; }
    QToolButton* engineButton() const { return _engine; }
    QLabel* errorLabel() const { return _errorLabel; }
    QLabel* costLabel() const { return _cost; }
    // The reader's talk only: opens the AI settings and lists the engines again.
    QToolButton* settingsButton() const { return _settings; }
    // The bubbles, oldest first, for tests.
    QList<QWidget*> bubbles() const;
    // Sends the input.
    void sendInput();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _refresh();
    void _rebuildMessages();
    void _buildOlder(int round);
    QWidget* _bubble(const RevTalkMessage& message, int index);
    QWidget* _fixBox(const RevTalkMessage& message, int index, const nlohmann::ordered_json& update, QWidget* parent);
    void _pickMenu();
    void _close();
    QCoro::Task<> _openSettings();
    void _toEnd();

    RevTalkSession* _session;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    QToolButton* _engine = nullptr;
    QLabel* _cost = nullptr;
    QToolButton* _closeButton = nullptr;
    QToolButton* _settings = nullptr;
    QVBoxLayout* _column = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listColumn = nullptr;
    QLabel* _busyLine = nullptr;
    QLabel* _errorLabel = nullptr;
    QPlainTextEdit* _input = nullptr;
    QPushButton* _send = nullptr;
    int _shownCount = -1;
    // Older bubbles are built in later event-loop steps: the oldest built index, and the rebuild
    // they belong to so a stale step stops.
    int _builtFrom = 0;
    int _buildRound = 0;
    // Distance of the view from the bottom, kept while the list grows (older bubbles on top).
    int _fromBottom = 0;
    bool _holding = false;
    // Glides the view to the end after a change; a scroll by the reader stops it.
    QVariantAnimation* _glide = nullptr;
};

} // namespace zelvora
