#pragma once

#include "models/agenda_doc.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QTabBar;
class QVBoxLayout;

namespace zelvora {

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

    // The first tab asked for, as given.
    int tab = 0;

    // ---- state ----
    bool _loaded = false;
    QString _query;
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

  Q_SIGNALS:
    // After each rebuild of the tab on show.
    void rebuilt();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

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
    QWidget* _intentCard(const nlohmann::ordered_json& intent);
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
};

} // namespace zelvora
