#pragma once

#include "services/research/cards/sr_talk_rooms.h"
#include "ui/research/judge_notes_panel.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvora {

class CountedRowModel;
class ParagraphListView;
class RevDockCtl;
class RowCellFactory;
struct RevRow;

// "M-D HH:mm" in local time, month and day unpadded; empty for a text that is no time.
QString talkWhen(const QString& stored);

// The analysis talks of a research book, one room per suggestion item or whole cell: listed with
// their counts and costs, searched, read and continued.
class TalkHistPanel : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kWidthKey = QStringLiteral("talk_hist_w");
    static constexpr double kDefaultWidth = 860;

    TalkHistPanel(QList<JudgeCell> cells, std::function<void(const QString&)> jump, QString bookTitle,
                  QWidget* parent = nullptr);
    ~TalkHistPanel() override;

    bool loading() const { return _loading; }
    const QList<SrTalkRoom>& rooms() const { return _rooms; }
    int statements() const { return _statements; }
    std::optional<QString> selected() const { return _selected; }
    const QList<RevTalkRow>& messages() const { return _messages; }
    QString headerText() const;
    // What the body shows in place of the rooms: the empty text or a failure; empty otherwise.
    QString placeholder() const;
    QLineEdit* search() const { return _search; }
    QPushButton* continueButton() const { return _continue; }
    QWidget* transcript() const { return _transcriptBox; }
    // Only the rooms and messages in view have widgets.
    ParagraphListView* roomList() const { return _roomView; }
    ParagraphListView* messageList() const { return _messageView; }

    QCoro::Task<> _load();
    QCoro::Task<> _loadMsgs();
    void select(const QString& key);
    QString _uidOf(qint64 pid) const;
    void jumpTo(const SrTalkRoom& room);

  Q_SIGNALS:
    void loaded();
    void messagesLoaded();

  private:
    QWidget* _roomTile(int row, QWidget* parent);
    // Gives a live tile of `row` the ground of its selection; false when it shows another room.
    bool _markRoom(QWidget* tile, int row) const;
    void _transcript();
    QWidget* _bubble(const RevTalkRow& message, QWidget* parent);
    void _showRooms();
    void _continueTalk();
    const SrTalkRoom* _room() const;
    int _rowOf(const std::optional<QString>& key) const;

    QList<JudgeCell> _cells;
    std::function<void(const QString&)> _onJump;
    QString _bookTitle;
    QList<SrTalkRoom> _rooms;
    int _statements = 0;
    std::optional<QString> _selected;
    QList<RevTalkRow> _messages;
    bool _loading = true;
    QString _failure;
    quint64 _loads = 0;
    quint64 _msgLoads = 0;
    QLabel* _header = nullptr;
    QLineEdit* _search = nullptr;
    QLabel* _placeholder = nullptr;
    QWidget* _body = nullptr;
    std::unique_ptr<CountedRowModel> _roomModel;
    std::unique_ptr<RowCellFactory> _roomCells;
    ParagraphListView* _roomView = nullptr;
    QWidget* _transcriptBox = nullptr;
    QLabel* _title = nullptr;
    QPushButton* _continue = nullptr;
    // The overlay's row of the shown room, when it has one.
    std::shared_ptr<const RevRow> _continueRow;
    std::unique_ptr<CountedRowModel> _messageModel;
    std::unique_ptr<RowCellFactory> _messageCells;
    ParagraphListView* _messageView = nullptr;
};

// Opens the talk history of a book: docked in the "hist" place, else as a sheet that completes
// when it closes.
QCoro::Task<> showTalkHistoryPanel(QWidget* context, QList<JudgeCell> cells, RevDockCtl* dock,
                                   std::function<void(const QString&)> jump, QString bookTitle);

} // namespace zelvora
