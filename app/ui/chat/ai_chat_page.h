#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace zelvora {

class AiChatExportActions;
class ChatInputArea;
class ChatSessionModel;
class ChatMessageView;
class ChatSnippetsBar;
class ResizeHandle;

// The AI chat screen: the sessions with their search and ticks on the left, the conversation, the
// snippet bar and the input on the right, the toolbar across the top. All chat data is the chat
// service's; the page keeps only its view state and follows the service and the settings.
class AiChatPage : public QWidget {
    Q_OBJECT
  public:
    // Answers a confirmation (title key, text, yes key); tests put their own here.
    using Confirm = std::function<QCoro::Task<bool>(QWidget* parent, QString title, QString text, QString yesKey, bool red)>;

    explicit AiChatPage(std::function<void()> onClose, QWidget* parent = nullptr);
    ~AiChatPage() override;

    static void setConfirmForTests(Confirm confirm);

    // The place the chat export button goes.
    QBoxLayout* exportSlot() const { return _exportSlot; }
    AiChatExportActions* exports() const { return _exports; }

    ChatMessageView* messageView() const { return _messages; }
    ChatInputArea* input() const { return _input; }
    ChatSnippetsBar* snippetsBar() const { return _snippets; }
    QLineEdit* searchField() const { return _search; }
    QToolButton* targetPicker() const { return _picker; }
    QPushButton* fontSizeButton() const { return _fontButton; }
    QLabel* sessionHeader() const { return _header; }
    QPushButton* selectAllButton() const { return _selectAll; }
    QPushButton* deleteSelectedButton() const { return _deleteSelected; }
    QWidget* sessionColumn() const { return _sessionColumn; }
    ResizeHandle* resizeHandle() const { return _handle; }
    // Narrower than the sessions and this much of the chat, the sessions fold behind a toolbar
    // toggle and take the chat's place while it is on.
    static constexpr int kChatLeastWidth = 320;
    bool sessionsFolded() const;
    QToolButton* sessionsToggle() const { return _sessionsToggle; }
    QListView* sessionList() const { return _sessionList; }
    // The listed sessions' ids, in the list's order.
    QStringList listedIds() const { return _listedIds; }
    QSet<QString> selectedIds() const { return _selectedIds; }
    // How often the page has drawn the chat's and the settings' changes.
    int refreshCount() const { return _refreshCount; }
    // Changes are drawn at most once in this many milliseconds (a frame).
    static constexpr qint64 kFrameMs = 16;
    std::optional<QSet<QString>> searchHits() const { return _searchHits; }

    void toggleTick(const QString& id, bool on);
    QCoro::Task<> _send();
    QCoro::Task<> _sendImmediately(QString text);
    QCoro::Task<> _deleteSession(QString id);
    QCoro::Task<> _deleteSelectedSessions();
    QCoro::Task<> _clearActive();
    QCoro::Task<> _newChat();
    QCoro::Task<> _onSearchChanged();
    QCoro::Task<> _openSnippetsDialog();
    void _toggleSelectAll(const QStringList& ids);
    void _sendSelectionToInput(const QString& text);
    // Builds the target menu as the picker opens it.
    void _fillTargetMenu();
    // Runs a page action to its end, reporting what fails instead of losing it.
    void _run(QCoro::Task<> task);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QWidget* _buildToolbar();
    void _placeColumns();
    QWidget* _buildSessionList();
    void _rebuild();
    void _rebuildSessions();
    void _updatePicker();
    void _onServiceChanged();
    void _requestRefresh();
    void _refreshNow();
    QCoro::Task<> _ensureSessionExists();

    std::function<void()> _onClose;
    ChatMessageView* _messages = nullptr;
    ChatInputArea* _input = nullptr;
    ChatSnippetsBar* _snippets = nullptr;
    QLineEdit* _search = nullptr;
    QToolButton* _picker = nullptr;
    QLabel* _pickerLed = nullptr;
    QLabel* _pickerLabel = nullptr;
    QPushButton* _fontButton = nullptr;
    QLabel* _header = nullptr;
    ChatSessionModel* _sessionModel = nullptr;
    QListView* _sessionList = nullptr;
    double _sessionFont = 0;
    QLabel* _noSessions = nullptr;
    QPushButton* _selectAll = nullptr;
    QPushButton* _deleteSelected = nullptr;
    QWidget* _sessionColumn = nullptr;
    QWidget* _chatColumn = nullptr;
    QToolButton* _sessionsToggle = nullptr;
    ResizeHandle* _handle = nullptr;
    QBoxLayout* _exportSlot = nullptr;
    AiChatExportActions* _exports = nullptr;

    std::optional<QSet<QString>> _searchHits;
    QSet<QString> _selectedIds;
    QStringList _listedIds;
    int _searchGeneration = 0;
    QTimer* _frame = nullptr;
    QElapsedTimer _sinceRefresh;
    int _refreshCount = 0;
    bool _scrollAfterRefresh = false;
};

} // namespace zelvora
