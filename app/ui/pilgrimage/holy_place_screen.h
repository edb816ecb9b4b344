#pragma once

#include "services/records/holy_place.h"
#include "services/records/j_entry.h"
#include "ui/pilgrimage/reading_panel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

class QDialog;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelvora {

class EdgeSwipeBack;
class JournalRecorder;
class PilgrimageStore;

// Lets a scroll area be dragged with the mouse as with a finger.
struct AllDragScroll {
    static void apply(QScrollArea* area);
};

struct EntryGroup {
    QString heading;
    QList<JEntry> entries;
};
// The entries of a place under their headings: the pilgrimage day, else the date text, with the
// period; groups in the order of their first entry.
QList<EntryGroup> holyPlaceEntryGroups(const PilgrimageStore& store, const QList<JEntry>& entries);
// The web map address of a place: the search, or the directions with `route`.
QString holyPlaceMapAddress(const HolyPlace& place, bool route);
// The group heading of a place in the place list; empty for journey stops.
QString _placeGroupLabel(const HolyPlace& place);

// The side list of places; gives the place chosen, none when closed without a choice.
class PlaceListPanel : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRowHeight = 62;
    PlaceListPanel(QWidget* host, const QList<HolyPlace>& places, const QString& currentId);
    int initialScroll() const { return _initialScroll; }
    // Closes with the place at `index` of the list, or without a choice.
    void choose(int index);
    void dismiss();
    QCoro::Task<std::optional<HolyPlace>> result();

  Q_SIGNALS:
    void closed();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QList<HolyPlace> _places;
    std::optional<HolyPlace> _chosen;
    bool _done = false;
    int _initialScroll = 0;
    QWidget* _sheet = nullptr;
};

QCoro::Task<std::optional<HolyPlace>> showPlaceListPanel(QWidget* context, QList<HolyPlace> places, QString currentId);

// One holy place with the user's journal there: picture and stamp, credit, visit, web map, the
// description, the visiting information and the entries under their dates.
class HolyPlaceScreen : public QWidget {
    Q_OBJECT
  public:
    // Entry cards are made as the list nears them: a first screenful, then a page at a time.
    static constexpr int kFirstItems = 12;
    static constexpr int kPageItems = 6;
    int pendingItems() const { return int(_pendingItems.size()); }

    HolyPlaceScreen(HolyPlace place, std::optional<QList<HolyPlace>> order = std::nullopt, QWidget* parent = nullptr);

    // The screen in its page: the swipes back, to the list and to the next place.
    static QWidget* page(HolyPlace place, std::optional<QList<HolyPlace>> order = std::nullopt);

    // Date and period last confirmed in the when dialog, for every screen of the run.
    static QString& _lastWhen();
    static QString& _lastPeriod();

    QList<HolyPlace> _order() const;
    const HolyPlace& p() const { return _place; }
    const std::optional<QList<HolyPlace>>& orderGiven() const { return _orderGiven; }
    bool chipActive(int step) const;
    // The header's height when the list is at its top.
    int expandedHeaderHeight() const;
    bool hasPicture() const;
    // The header's height with the list scrolled by `scrolled`: at least a bar of 56.
    int _headerHeight(int scrolled) const;

    QWidget* _navChip(int step);
    void _goPlace(int step);
    QCoro::Task<> _showPlaceList();
    QCoro::Task<> _toggleVisited();
    void _google(bool route = false);
    QCoro::Task<std::optional<std::pair<QString, QString>>> _askWhen(QString when = {}, QString period = {});
    QCoro::Task<> _setWhen(JEntry entry);
    void _rebuild();

    // Adding to the journal: a note, the add-media sheet, the photos and videos among `paths`,
    // and the start or end of a recording.
    QCoro::Task<> _note();
    QCoro::Task<> _photo();
    QCoro::Task<> _addMedia(QStringList paths);
    QCoro::Task<> _record();
    bool recording() const { return _recording; }
    JournalRecorder* recorder() const { return _recorder; }
    // The reading: its panel, and the pick lists that fill it.
    QCoro::Task<> _editReading();
    QCoro::Task<std::optional<QString>> _rightPick(QWidget* context, QString title, PickList::Loader loader);
    QCoro::Task<std::optional<QString>> _pickBookmarkText(QWidget* context);
    QCoro::Task<std::optional<QString>> _pickBookLink(QWidget* context);
    QCoro::Task<std::optional<QString>> _pickGemText(QWidget* context);

    // The photo viewers: the covers of the order, and the grid of this place's photos.
    void _openCoverViewer();
    QCoro::Task<> _openGrid();

    // Opens the page of an entry; the screen rebuilds when it closes.
    QCoro::Task<> _openEntry(JEntry entry);

  Q_SIGNALS:
    void rebuilt();
    void whenDialogShown(QDialog* dialog);
    void placeListShown(PlaceListPanel* panel);
    void mediaSheetShown(QWidget* sheet);
    // An add of photos and videos ended, with what it added.
    void mediaAdded(int count);
    void recordingChanged(bool recording);
    void readingPanelShown(ReadingPanel* panel);
    void pickListShown(PickList* list);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    QWidget* _bottomBar();
    void _paintRecordButton();
    void _replaceBy(const HolyPlace& place);
    void _placeChips();
    QWidget* _entryCard(const JEntry& entry, QWidget* parent);
    void _fillEntries(int count);
    void _onScrolled();

    HolyPlace _place;
    std::optional<QList<HolyPlace>> _orderGiven;
    QPointer<QWidget> _header;
    QScrollArea* _scroll = nullptr;
    QPointer<QWidget> _prevChip, _nextChip;
    QVBoxLayout* _entriesCol = nullptr;
    // Headings (text) and entries still to be made, in list order.
    QList<std::pair<QString, std::optional<JEntry>>> _pendingItems;
    JournalRecorder* _recorder = nullptr;
    bool _recording = false;
    bool _recordBusy = false;
    QPushButton* _recordButton = nullptr;
};

} // namespace zelvora
