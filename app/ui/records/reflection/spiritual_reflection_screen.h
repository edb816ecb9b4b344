#pragma once

#include "services/reading/gem_open.h"
#include "services/records/reflection/reflection_load.h"
#include "ui/common/reflect_tag_picker.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace zelvora {

struct ReflectTag;
class JsonListStore;

// Clicks on a plain widget run an action.
class ReflectTap : public QObject {
  public:
    ReflectTap(QWidget* target, std::function<void()> action);
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<void()> _action;
};

// The lamp of a map line from `p` to `q`: 18 % of the way from the chord's middle towards the
// centre `c`, or, when the chord passes within 60 of the centre, 78 from the centre on the side a
// quarter turn clockwise from the direction p to q.
QPointF _lampAt(const QPointF& p, const QPointF& q, const QPointF& c);

// Two topics joined on the keyword map; `a` comes before `b` in the store.
struct ReflectMapEdge {
    QString a;
    QString b;
    int shared = 0;
    bool manual = false;
    bool hasText = false;
};

// Where the keyword map puts its topics for an area this wide.
struct ReflectMapLayout {
    int height = 0;
    QPointF centre;
    double radius = 0;
    QList<QPointF> nodes; // in topic order

    static ReflectMapLayout of(int width, int count);
};

// Draws the map's spokes and lines, under the hub, lamps and nodes.
class MapPainter {
  public:
    struct Spoke {
        QPointF at;
        QColor colour;
    };
    struct Line {
        QPointF p;
        QPointF q;
        int shared = 0;
        bool hasText = false;
    };
    MapPainter(QPointF centre, QList<Spoke> spokes, QList<Line> lines)
        : _centre(centre), _spokes(std::move(spokes)), _lines(std::move(lines)) {}
    void paint(QPainter& painter) const;
    bool shouldRepaint(const MapPainter&) const { return true; }
    static double lineWidth(int shared) { return std::min(shared, 4) + 1.5; }

  private:
    QPointF _centre;
    QList<Spoke> _spokes;
    QList<Line> _lines;
};

// Rectangles and short texts painted in one widget: the dashboard's charts and strips, which
// would cost dozens of widgets each otherwise. `layout` places them for the widget's width.
class ReflectBlocks : public QWidget {
  public:
    struct Block {
        QRectF r;
        QColor c;
        qreal radius = 0;
    };
    struct Text {
        QRectF r;
        QString text;
        QColor c;
        int px = 11;
        int align = Qt::AlignCenter;
        bool fade = false;
    };
    // Gives the height the marks need, or 0 to keep the widget's.
    using Layout = std::function<int(int width, QList<Block>& blocks, QList<Text>& texts)>;

    ReflectBlocks(int height, Layout layout, QWidget* parent = nullptr);
    const QList<Block>& blocks() const { return _blocks; }
    const QList<Text>& texts() const { return _texts; }
    // Places the marks for this width, as a resize does.
    void place(int width);
    void paintOn(QPainter& painter) const;
    // Rounds the ends of the whole strip.
    void setClipRadius(qreal radius) { _clipRadius = radius; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    Layout _layout;
    QList<Block> _blocks;
    QList<Text> _texts;
    int _placedWidth = -1;
    qreal _clipRadius = 0;
};

// A field of the record editor sheet: its key, its label, its kind ("text", "long", "num",
// "date", "bool") and its first value.
struct ReflectFormField {
    QString key;
    QString label;
    QString kind;
    nlohmann::ordered_json initial;
};

// The home shell's openers; each completes when the opened screen is closed. Unset ones are not
// called.
struct ReflectionNav {
    std::function<QCoro::Task<>()> openCalendar;
    std::function<QCoro::Task<>()> openDailyReading;
    std::function<QCoro::Task<>()> openGems;
    std::function<QCoro::Task<>()> openWritings;
    std::function<QCoro::Task<>()> openFinance;
    std::function<QCoro::Task<>(std::optional<QString>)> openPilgrimage;
    std::function<QCoro::Task<>(AgendaDoc, bool)> openWriting;
};

// The reflection dashboard: one scrolling page over everything the user recorded. The loaded
// state is replaced whole by each load; only the period and the selected topic outlive it.
class SpiritualReflectionScreen : public QWidget {
    Q_OBJECT
  public:
    explicit SpiritualReflectionScreen(ReflectionNav nav = {}, QWidget* parent = nullptr);
    ~SpiritualReflectionScreen() override;

    static QString title();
    // Two cards side by side from 860 wide.
    static int contentWidth(int listWidth) { return listWidth - 32; }
    static int cardWidth(int listWidth);

    ReflectionNav nav;

    // ---- loaded state ----
    bool _loading = true;
    ReflectionPeriod _period = ReflectionPeriod::year;
    std::optional<QString> _selTagId;
    ReflectionData _data;

    QDateTime _from() const { return ReflectionLoad::from(_period, QDateTime::currentDateTime()); }
    bool _in(const std::optional<QDateTime>& at) const {
        return ReflectionLoad::in(at, _period, QDateTime::currentDateTime());
    }
    // `_in` with the period's bounds taken once, for a rebuild's many records.
    std::function<bool(const ReflectionAt&)> _inFilter() const {
        return ReflectionLoad::filter(_period, QDateTime::currentDateTime());
    }
    static QString _t(const QString& ko, const QString& en);
    // Word-wrapped text that shows as it is written, whatever it holds.
    static QLabel* _plainLabel(QWidget* parent, const QString& text, int px, bool bold, const QColor& colour);

    // Loads never overlap: a call during a load runs one more load after it, and only the last
    // one's result is shown.
    QCoro::Task<> _load(bool quiet = false);
    // Completes when no load is running or waiting.
    bool _loadBusy() const { return _loadRunning; }
    int _loadRuns() const { return _runs; }
    // Opens an item as its kind says; completes when the opened screen is closed.
    QCoro::Task<> _open(ReflectionItem item);
    QCoro::Task<> _openGem(nlohmann::ordered_json gem);
    void _rebuild();

    // ---- header, figures and cards ----
    QWidget* _header(int width);
    QWidget* _headerRow(QWidget* periodSwitch);
    void _setPeriod(ReflectionPeriod period);
    QCoro::Task<> _backup();
    QWidget* _kpis(int width);
    static int _kpiColumns(int width) { return width >= 860 ? 5 : width >= 560 ? 3 : 2; }
    QWidget* _activityCard();
    QWidget* _prayerCard();
    QSet<QDate> _prayDays() const;
    static std::optional<QDate> _prayDate(const QString& mark);
    // The frame every card shares; the header action, when given, runs and then reloads quietly.
    QWidget* _card(const QList<QWidget*>& children, const QColor& accent, const QString& icon, const QString& title,
                   const QString& action = {}, std::function<QCoro::Task<>()> onAction = {});
    QWidget* _empty(const QString& text);
    QWidget* _stat(const QString& value, const QString& label);
    QString _money(qint64 amount) const;
    static QString _dur(qint64 seconds);
    QWidget* _readingCard();
    QWidget* _dailyCard();
    QWidget* _gemsCard();
    QWidget* _pilgrimCard();
    QWidget* _finCard();
    QWidget* _writingsCard();

    // ---- service and study records ----
    QWidget* _serviceCard();
    QWidget* _studyCard();
    // None when cancelled, {"__delete": true} for the delete request, else one value per field.
    QCoro::Task<std::optional<nlohmann::ordered_json>> _form(QString title, QList<ReflectFormField> fields,
                                                             bool canDelete);
    QCoro::Task<bool> _sure(QString name);
    QCoro::Task<> _editService(std::optional<nlohmann::ordered_json> record);
    QCoro::Task<> _editBook(std::optional<nlohmann::ordered_json> record);
    QCoro::Task<> _editMeet(std::optional<nlohmann::ordered_json> record);
    // One line (or `lines`) of outside text as written, cut with "…".
    static QLabel* _lineLabel(QWidget* parent, QString text, int lines, int px, const QColor& colour, bool bold = false,
                              const QString& name = {});

    // ---- the reflection section ----
    QWidget* _reflectSection();
    QWidget* _tagChip(const ReflectTag& tag, std::function<void()> onTap = {}, bool selected = false,
                      bool small = false);
    static void _styleChip(QLabel* chip, const ReflectTag& tag, bool selected, bool small);
    // An item of the last load by its key.
    std::optional<ReflectionItem> _itemOf(const QString& key) const;
    // The selected topic's note, linked items and gem relations.
    QWidget* _topicPanel(const ReflectTag& selected);
    QWidget* _itemRow(const ReflectionItem& item, const QColor& colour, const QString& icon);
    static QString _date(const ReflectionAt& at);
    QCoro::Task<> _pickTags(ReflectionItem item);
    TagItemRefs _refMap() const;
    QCoro::Task<> _newTag();
    // One document per topic: a second tap finds the one made by the first.
    QCoro::Task<> _openNote(QString tagId);
    QCoro::Task<std::optional<QString>> _askText(QString title, QString initial);
    QWidget* _gemRelations(const ReflectTag& tag);
    QWidget* _gemHover(QWidget* inner, const LinkedItem& item);
    QCoro::Task<> _openLinked(LinkedItem item);
    QCoro::Task<> _renameTag(QString id);
    QCoro::Task<> _deleteTag(QString id);
    void _toggleTag(const QString& id);
    static QString _plainHtml(const QString& text);

    // ---- the keyword map ----
    QWidget* _mindMap(int width);
    QList<ReflectMapEdge> _mapEdges() const;
    QString _pairText(const QString& a, const QString& b) const;
    QCoro::Task<> _pairMemo(QString a, QString b);
    QCoro::Task<> _pairCut(QString a, QString b);
    QCoro::Task<> _linkPick();

    // Opens the document, made first by `create` when there is none, then reloads quietly; a
    // failure to make it shows its message and opens nothing.
    QCoro::Task<> _writeDoc(std::optional<AgendaDoc> doc, std::function<AgendaDoc()> create);
    // A writing of the last load, or one this screen made since.
    std::optional<AgendaDoc> _docOf(const QString& id) const;
    // The kinds' row colour and icon, and the topic panel's mark.
    static QColor _kindColour(const QString& kind);
    static QString _kindIcon(const QString& kind);
    static QString _kindMark(const QString& kind);

  Q_SIGNALS:
    void loaded();
    void closeRequested();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void _tagsChanged();
    void _remote();
    void _actChanged();
    // Runs `step` once on the next turn of the event loop, however often it is asked for before.
    void _onceLater(bool& pending, void (SpiritualReflectionScreen::*step)());
    void _quietLoad();
    void _rebuildShown();
    void _widthChanged();
    QCoro::Task<> _back();
    QWidget* _page();
    // A chip tap changes the look of the chips of the topic selected before and now, and the
    // topic panel: those are patched in place, the rest of the page is kept.
    void _rebuildTopics(const std::optional<QString>& before);
    QWidget* _sectionTitle(const QString& icon, const QString& text);
    QWidget* _cardGrid(int listWidth);
    // An editor's steps after its sheet: the delete asked for and confirmed, or the record built
    // from the result stored.
    QCoro::Task<> _runEditor(JsonListStore& store, std::optional<nlohmann::ordered_json> record,
                             QCoro::Task<std::optional<nlohmann::ordered_json>> sheet,
                             std::function<std::optional<nlohmann::ordered_json>(
                                 const std::optional<nlohmann::ordered_json>&, const nlohmann::ordered_json&)> build);

    QStackedLayout* _stack = nullptr;
    QWidget* _progress = nullptr;
    QScrollArea* _scroll = nullptr;
    bool _loadRunning = false;
    bool _loadAgain = false;
    int _runs = 0;
    bool _actPending = false;
    bool _remotePending = false;
    std::optional<int> _pullFrom;
    int _wheelPull = 0;
    int _builtWidth = -1;
    bool _rebuildPending = false;
    QPointer<QWidget> _sectionBox;
    QPointer<QWidget> _mapBox;
    QPointer<QWidget> _topicPanelBox;
    mutable std::optional<QHash<QString, std::pair<const ReflectionRows*, qsizetype>>> _itemsByKey;
    QHash<QString, AgendaDoc> _madeDocs;
};

} // namespace zelvora
