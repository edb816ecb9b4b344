#pragma once

#include "services/records/holy_place.h"
#include "ui/pilgrimage/pick_row.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPlainTextEdit;
class QVBoxLayout;

namespace zelvora {

struct RefCard;
class PickListModel;

// A reading prepared for display: a passage whose closing "—" line holds a book link gets the
// bookmark mark in front of its first line, as one inserted from the bookmarks has.
QString _decorateReading(const QString& text);
// The rows whose search text holds the query, both lower-cased; all of them for an empty query.
QList<PickRow> pickMatches(const QList<PickRow>& rows, const QString& query);
// The rows of the three pick lists from what they read, those that match `query` (as
// pickMatches does): tray cards newest first; books and bookmarked paragraphs as the store reads
// them (columns in the store's order).
QList<PickRow> gemPickRows(const QList<RefCard>& cards, const QString& query = {});
QList<PickRow> bookPickRows(const QList<QStringList>& books, const QString& query = {});
QList<PickRow> bookmarkPickRows(const QList<QStringList>& bookmarks, const QString& query = {});

// A searchable list that closes its pane with the text of the tapped row.
class PickList : public QWidget {
    Q_OBJECT
  public:
    using Loader = std::function<QCoro::Task<QList<PickRow>>(QString query)>;
    PickList(QString title, Loader loader, QWidget* parent = nullptr);

    // A loader that reads every row at its first load that succeeds and answers each query from
    // them: a keystroke filters what the list read when it opened, each search text lower-cased
    // once. Loads that run before the first read ended read for themselves.
    static Loader readOnce(std::function<QCoro::Task<QList<PickRow>>()> read);

    QCoro::Task<> _reload();
    const QString& query() const { return _query; }
    const std::optional<QList<PickRow>>& rows() const { return _rows; }
    QLineEdit* searchField() const { return _search; }
    // The rows as shown: one view over a model, each row painted.
    QListView* view() const { return _view; }
    void choose(int index);

  Q_SIGNALS:
    void reloaded();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _showRows();
    // Moves the row the keys have reached by `step`, from the search field or the list.
    void _step(int step);

    Loader _loader;
    QString _query;
    std::optional<QList<PickRow>> _rows;
    // Each load carries its number: a load that a later one overtook shows nothing.
    quint64 _generation = 0;
    QLineEdit* _search = nullptr;
    QVBoxLayout* _list = nullptr;
    QWidget* _listBox = nullptr;
    QListView* _view = nullptr;
    PickListModel* _model = nullptr;
    QProgressBar* _busy = nullptr;
    QLabel* _none = nullptr;
};

// The pick lists' loaders over the library's books and bookmarked paragraphs as the store reads
// them, each read once per list.
PickList::Loader bookPickLoader();
PickList::Loader bookmarkPickLoader();

// The reading of a place: shown with its links, edited, and filled from the pick lists.
class ReadingPanel : public QWidget {
    Q_OBJECT
  public:
    using Picker = std::function<QCoro::Task<std::optional<QString>>(QWidget* context)>;
    ReadingPanel(HolyPlace place, QString saved, Picker bookmarks, Picker bookLinks, Picker gems,
                 std::function<void(const QString&)> openBookLink, QWidget* parent = nullptr);

    QCoro::Task<> _pick(Picker picker);
    void _insert(const QString& text);
    bool editing() const { return _editing; }
    const QString& _saved() const { return _savedText; }
    QPlainTextEdit* _c() const { return _edit; }
    void save();
    void cancel();
    void edit();
    void close();

    const Picker& bookmarksPicker() const { return _bookmarks; }
    const Picker& bookLinkPicker() const { return _bookLinks; }
    const Picker& gemsPicker() const { return _gems; }

  Q_SIGNALS:
    void rebuilt();

  private:
    void _rebuild();

    HolyPlace _place;
    QString _savedText;
    Picker _bookmarks, _bookLinks, _gems;
    std::function<void(const QString&)> _openBookLink;
    bool _editing = false;
    QPlainTextEdit* _edit = nullptr;
    QWidget* _body = nullptr;
    QVBoxLayout* _col = nullptr;
};

} // namespace zelvora
