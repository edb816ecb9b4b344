#pragma once

#include "services/analysis/revision_overlay.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QWidget>
#include <functional>
#include <memory>
#include <unordered_map>
#include <optional>

class QLabel;
class QListView;
class QPushButton;

namespace zelvora {

class RevDockCtl;

// One cell of the book as the page lists it.
struct JudgeCell {
    qint64 pid = 0;
    QString num;
    QString uid;
};

// One listed item: an analysis item that calls for the translator's judgment, or carries a note.
struct JudgeLine {
    qint64 pid = 0;
    QString num;
    QString uid;
    QString sid;
    QString status;
    int index = 0;
    // The row's items, shared with the overlay rather than copied per line.
    QList<nlohmann::ordered_json> items;
    const nlohmann::ordered_json& item() const { return items.at(index); }
    // Names the item's note across redraws.
    QString key() const { return sid + u'#' + QString::number(index); }
};

// Every deviating or noted item of the cells' rows, of any status, in the overlay's order.
QList<JudgeLine> judgeLinesOf(const QList<JudgeCell>& cells);

class JudgePanel;

// The filtered lines as rows of a list; the note of a row is the panel's text for its key.
class JudgeLineModel : public QAbstractListModel {
    Q_OBJECT
  public:
    explicit JudgeLineModel(JudgePanel* panel) : QAbstractListModel(), _panel(panel) {}
    void setLines(QList<JudgeLine> lines);
    const QList<JudgeLine>& lines() const { return _lines; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    JudgePanel* _panel;
    QList<JudgeLine> _lines;
};

// The translator notes of a research book: filtered, written in place, and leading to the cards.
class JudgePanel : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kWidthKey = QStringLiteral("judge_panel_w");
    static constexpr double kDefaultWidth = 720;
    static constexpr int kCellWidth = 64;

    JudgePanel(QList<JudgeCell> cells, std::function<void(const QString&)> jump, QString bookTitle,
               QWidget* parent = nullptr);
    ~JudgePanel() override;

    QString filter() const { return _filter; }
    void setFilter(const QString& filter);
    // (total, noted, without) of every line.
    std::tuple<int, int, int> counts() const { return _counts; }
    const QList<JudgeLine>& shown() const { return _model->lines(); }
    QListView* list() const { return _list; }
    QString emptyText() const;
    QString title() const;
    QStringList chipTexts() const;
    // What the line's note field holds: typed text kept by key, else the stored note.
    QString _c(const JudgeLine& line);
    void setTyped(const QString& key, const QString& text) { _typed[key] = text; }
    bool saving(const QString& key) const { return _saving.contains(key); }
    // The status word of a line's row.
    static QString statusWord(const QString& status);
    // The record column's text, plain.
    static QString recordText(const JudgeLine& line);

    // Saves the line's note when it differs from the stored one.
    QCoro::Task<> _save(JudgeLine line);
    void _jump(const JudgeLine& line);

  Q_SIGNALS:
    void saved(const QString& key);

  private:
    void _ch();
    void _rebuild();

    QList<JudgeCell> _cells;
    std::function<void(const QString&)> _onJump;
    QString _bookTitle;
    QString _filter = QStringLiteral("all");
    QList<JudgeLine> _all;
    std::tuple<int, int, int> _counts{0, 0, 0};
    QHash<QString, QString> _typed;
    QSet<QString> _saving;
    JudgeLineModel* _model = nullptr;
    QListView* _list = nullptr;
    QLabel* _title = nullptr;
    QLabel* _empty = nullptr;
    QList<QPushButton*> _chips;
};

// Paints a line and gives its note field: Enter saves, Shift+Enter breaks the line.
class JudgeLineDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit JudgeLineDelegate(JudgePanel* panel) : QStyledItemDelegate(panel), _panel(panel) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where a line's note field lies in its row.
    static QRect noteRect(const QRect& row);

  protected:
    bool eventFilter(QObject* object, QEvent* event) override;

  private:
    QTextDocument& _record(const JudgeLine& line, const QFont& font, int width) const;

    JudgePanel* _panel;
    mutable std::unordered_map<QString, std::unique_ptr<QTextDocument>> _docs;
};

// Opens the notes of a book: docked in the "notes" place when there is a dock, else as a sheet
// that completes when it closes.
QCoro::Task<> showJudgeNotesPanel(QWidget* context, QList<JudgeCell> cells, RevDockCtl* dock,
                                  std::function<void(const QString&)> jump, QString bookTitle);

} // namespace zelvora
