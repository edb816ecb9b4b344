#pragma once

#include "services/chat/ai_chat_service.h"

#include <QColor>
#include <QList>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QTextObjectInterface>
#include <memory>
#include <optional>

class QMenu;
class QTextTable;
class QVariantAnimation;

namespace zelvora {

// The conversation as one read-only document: a bubble per message, answers drawn from their
// Markdown. One document lets a selection run across bubbles. A change of the chat re-renders only
// the bubbles whose message changed (while an answer streams, the last one); switching chats or
// the font size builds it anew. Answers are hostile: nothing they name is loaded (no image, no
// file, no network), and a link opens only through the external link opener.
class ChatTranscript : public QTextBrowser, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
  public:
    static inline const QColor kAccent = QColor(0x0D, 0x47, 0xA1);
    // Bubbles built when a chat is shown, and how many more each scroll to the top adds.
    static constexpr int kWindow = 40;
    static constexpr int kBatch = 20;
    // How much of its end a streaming answer shows, in UTF-16 units.
    static constexpr qsizetype kLiveChars = 16 * 1024;

    explicit ChatTranscript(QWidget* parent = nullptr);

    // `streaming`: an answer is being generated, so a bubble whose text changes is its live one.
    void showSession(const std::shared_ptr<AiChatSession>& session, double fontSize, bool streaming = false);
    int bubbleCount() const { return int(_bubbles.size()); }
    int firstShownIndex() const { return _first; }
    // How many bubbles the last `showSession` rendered (all of them when it rebuilt).
    int lastRenderCount() const { return _lastRenderCount; }
    QString selectedText() const { return _selectedText; }
    // The text widget's own menu for a selection, and "send to chat" when the selection holds text.
    std::unique_ptr<QMenu> buildChatSelMenu(const QPoint& pos);
    // Glides to the end in 250 ms.
    void scrollToEnd();
    // The typing bubble: the list's last item while an answer is generated, after the last
    // message. The transcript keeps room for it below the document and moves it with the text.
    void setTypingBubble(QWidget* bubble);
    void setTyping(bool on);
    bool typingShown() const { return _typing; }

    // An answer's Markdown in the chat's styles at font size `fontSize`.
    static QTextDocumentFragment markdownFragment(const QString& markdown, double fontSize);
    // The same as the whole content of `into`, every block with its styled format.
    static void renderAnswer(QTextDocument& into, const QString& markdown, double fontSize);
    // The answer that is streaming in: its blocks live in a document of their own until it ends,
    // since a table cell is laid out whole at every change; null when none streams.
    const QTextDocument* liveAnswer() const;

    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;

  Q_SIGNALS:
    void sendToInput(const QString& text);
    // The place of a message's export menu beside its AI bubble.
    void messageMenuRequested(int messageIndex, const QPoint& globalPos);

  protected:
    QVariant loadResource(int type, const QUrl& name) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    struct Bubble {
        std::weak_ptr<AiChatMessage> message;
        QString content;
        bool isError = false;
        QTextTable* table = nullptr;
        // The answer as last parsed, before styling; kept only while it changes (it streams), so
        // the next change replaces just the blocks from the first one that differs.
        std::shared_ptr<QTextDocument> parsed;
        // While it streams, what the bubble's cell shows in place of its text.
        std::shared_ptr<QTextDocument> live;
        int liveId = 0;
    };
    void _rebuild(const std::shared_ptr<AiChatSession>& session, bool streaming = false);
    // `live`: the streaming answer, shown from its own document as it grows.
    void _append(const std::shared_ptr<AiChatMessage>& message, int index, bool atStart, bool live = false);
    void _loadEarlier();
    void _fill(Bubble& bubble, const AiChatMessage& message, bool keepParsed = false);
    void _goLive(Bubble& bubble, const std::shared_ptr<QTextDocument>& parsed);
    void _updateLive(Bubble& bubble, const std::shared_ptr<QTextDocument>& parsed);
    const Bubble* _liveBubble(int id) const;
    double _cellWidth(const Bubble& bubble) const;
    void _onAnchor(const QUrl& url);
    void _keepTypingRoom();
    void _placeTyping();

    QList<Bubble> _bubbles;
    std::weak_ptr<AiChatSession> _session;
    int _first = 0; // index of the message of the first bubble
    QString _sessionId;
    double _fontSize = 13;
    int _lastRenderCount = 0;
    QString _selectedText;
    QVariantAnimation* _scroll = nullptr;
    QWidget* _typingBubble = nullptr;
    bool _typing = false;
    // The empty block at the end whose top margin holds the typing bubble's room.
    QTextBlock _typingRoom;
    int _nextLiveId = 0;
};

} // namespace zelvora
