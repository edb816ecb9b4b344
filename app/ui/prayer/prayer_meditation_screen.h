#pragma once

#include "models/agenda_doc.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <chrono>
#include <QList>
#include <QPointer>
#include <QVBoxLayout>
#include <QSet>
#include <QString>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QTabBar;

namespace zelvora {

class PrayerIntentList;
class PrayerMonthGrid;

// Title of a new prayer ("prayer") or meditation (any other kind) document: today's date in the
// interface language.
QString prayerDocTitleUi(const QString& kind);

// The screen of the user's prayer life: the prayer calendar, the gem and bookmark libraries and
// the user's own prayers and meditation notes (agenda documents). It keeps nothing of its own:
// every list belongs to a store, and it rebuilds when one changes.
class PrayerMeditationScreen : public QWidget {
    Q_OBJECT
  public:
    enum Tab { calendarTab = 0, gemsTab = 1, bookmarksTab = 2, prayersTab = 3, meditationTab = 4 };

    explicit PrayerMeditationScreen(int tab = 0, QWidget* parent = nullptr);
    ~PrayerMeditationScreen() override;

    static QString title();
    // The pause of the loading steps before the documents are read (300 ms); benchmarks of the
    // screen's own work set it to none.
    static void setInitPauseForTests(std::chrono::milliseconds pause);

    // The first tab asked for, as given.
    int tab = 0;

    // ---- state ----
    bool _loaded = false;
    QString _query;
    // The query's bytes when it is ASCII, for searching ASCII entries without converting them.
    QByteArray _asciiQuery;
    QDate _month;
    QDate _selDay;
    QSet<QString> _presentCodes;
    QList<AgendaDoc> _prayerDocs;
    QList<AgendaDoc> _medDocs;

    int currentTab() const;
    void setCurrentTab(int index);
    QTabBar* tabBar() const { return _tabBar; }
    QLineEdit* searchField() const { return _search; }
    // The content of the tab on show, made again at each rebuild.
    QWidget* tabContent() const { return _content; }

    QCoro::Task<> _init();
    void _ch();
    QCoro::Task<> _loadDocs();
    QCoro::Task<> _openDoc(AgendaDoc doc);
    QCoro::Task<bool> _sure(QString title);
    static QString _date(const QString& iso);
    QCoro::Task<> _newDoc(QString kind);
    QCoro::Task<> _trashDoc(AgendaDoc doc);
    // Runs the header button's action: the My Records sheet.
    QCoro::Task<> _backup();

    // ---- the prayer calendar ----
    // Shows the month `delta` months away; the selected day keeps its number, clamped to the month.
    void _stepMonth(int delta);
    void _selectDay(QDate day);
    // An intention record, or none for a new one; completes when the dialog and its write are done.
    QCoro::Task<> _editIntent(std::optional<nlohmann::ordered_json> record);

    // ---- the gem and bookmark libraries ----
    // Whether the entry matches the query on one of these keys.
    bool _hit(const nlohmann::ordered_json& entry, std::initializer_list<const char*> keys) const;
    // The passage and source, trimmed; none when cancelled.
    struct Passage {
        QString passage;
        QString source;
    };
    QCoro::Task<std::optional<Passage>> _edit(QString title, QString source, QString fieldLabel, QString text = {});
    QCoro::Task<> _addGem();
    QCoro::Task<> _editGem(nlohmann::ordered_json gem);
    void _sendGem(const nlohmann::ordered_json& gem);
    QCoro::Task<> _deleteGem(nlohmann::ordered_json gem);
    QCoro::Task<> _openBookmark(nlohmann::ordered_json entry);
    void _sendBookmark(const nlohmann::ordered_json& entry);
    QCoro::Task<> _deleteBookmark(nlohmann::ordered_json entry);
    // The text a card shows: the English one outside Korean when there is one.
    static QString _shownText(const nlohmann::ordered_json& entry);
    static QString _bookName(const nlohmann::ordered_json& entry);
    static QString _bookmarkSource(const nlohmann::ordered_json& entry);
    // The places in `items` of the matching entries, newest "at" first, undated ones before them.
    std::vector<size_t> _matching(const std::vector<nlohmann::ordered_json>& items, std::initializer_list<const char*> keys) const;

  Q_SIGNALS:
    // After each rebuild of the tab on show.
    void rebuilt();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // Rebuilds on the next turn of the event loop, once however often it is asked: the widget
    // whose signal asked is often part of what goes.
    void _rebuild();
    void _rebuildNow();
    void _setQuery(const QString& text);
    QWidget* _header();
    QWidget* _searchBox();
    QWidget* _docsTab(const QString& kind, const QString& prefix);
    QWidget* _calendarTab();
    // Puts the month, its marks and the chosen day's intentions into the calendar tab that stands.
    void _fillCalendar();
    QWidget* _gemsTab();
    QWidget* _bookmarksTab();
    // A card of the entry: `reuse`, a card of the same kind, shown with it, or a new one.
    QWidget* _gemCard(const nlohmann::ordered_json& gem, QWidget* reuse = nullptr);
    QWidget* _bookmarkCard(const nlohmann::ordered_json& entry, QWidget* reuse = nullptr);
    // The library tab on show, searched again: its cards show the new matches in place, those
    // past the first batch go. False when the tab must be built again (it is another, or its
    // emptiness changes).
    bool _refillLibrary(int shown);
    // The rows of a library tab's matches; `count` takes how many there are.
    std::function<QWidget*(int, QWidget*)> _libraryRows(int tab, int* count);
    // Cards built as they come into view: a first batch, then more as the list nears its end. The
    // maker gets the row and a card to reuse, or none.
    using RowMaker = std::function<QWidget*(int, QWidget*)>;
    void _lazyRows(QVBoxLayout* column, int count, RowMaker make);
    // The rows already made show a new list of `count`, reused in place, from the first batch on.
    void _refillRows(int count, RowMaker make);
    void _moreRows();
    void _queueFill();
    QWidget* _docCard(const AgendaDoc& doc, const QString& kind, const QString& prefix);
    void _updateTabLabels();
    QCoro::Task<> _back();

    QTabBar* _tabBar = nullptr;
    QStackedLayout* _stack = nullptr;
    QWidget* _progress = nullptr;
    QWidget* _page = nullptr;
    QWidget* _searchRow = nullptr;
    QLineEdit* _search = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    bool _rebuildPending = false;
    QPointer<QVBoxLayout> _rowColumn;
    RowMaker _rowMaker;
    int _rowsMade = 0;
    int _rowsTotal = 0;
    int _rowsAt = 0;   // the column's item of the first row
    bool _fillQueued = false;
    // The gem or bookmark tab on show, while it stands.
    struct LibraryParts {
        QPointer<QWidget> box;
        int tab = -1;
        bool empty = false;
        bool ko = false;
    };
    LibraryParts _lib;
    // The calendar tab's parts that a month step or a new day changes.
    struct CalendarParts {
        QPointer<QWidget> box;
        QLabel* monthName = nullptr;
        PrayerMonthGrid* grid = nullptr;
        QLabel* heading = nullptr;
        QLabel* empty = nullptr;
        PrayerIntentList* list = nullptr;
        bool ko = false; // the language its fixed texts are in
    };
    CalendarParts _cal;
};

} // namespace zelvora
