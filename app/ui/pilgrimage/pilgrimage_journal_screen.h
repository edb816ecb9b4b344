#pragma once

#include "services/records/holy_place.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>
#include <optional>

class QDialog;
class QSpacerItem;
class QScrollArea;
class QVBoxLayout;

namespace zelvora {

class PilgrimageStore;

struct PlaceGroup {
    QString label;
    QList<HolyPlace> places;
};

// The journal's sections: built-in places by area, the user's own by their group, and the order
// of places that the place screens walk.
struct PilgrimageGroups {
    QList<PlaceGroup> main;
    QList<PlaceGroup> others;
    QList<HolyPlace> order;
};
PilgrimageGroups pilgrimageGroups(const QList<HolyPlace>& all);
int pilgrimageVisitedCount(const QList<HolyPlace>& places, const QHash<QString, qint64>& visited);
// The start line under the title, on `today`.
QString pilgrimageStartLine(const PilgrimageStore& store, const QDate& today);
// The export's file name: the translated name reduced to one safe component, with ".txt".
QString pilgrimageExportName();

// The pilgrimage journal: every holy place by area, the user's own places, the progress ring,
// the start of the pilgrimage, the travel documents, the journeys and the export.
class PilgrimageJournalScreen : public QWidget {
    Q_OBJECT
  public:
    static inline const QString kFoldKey = QStringLiteral("pil_folded");
    static inline const QString kOthersKey = QStringLiteral("#others");
    static inline const QString kJourneysKey = QStringLiteral("#journeys");
    static constexpr int kCardHeight = 80;

    explicit PilgrimageJournalScreen(std::optional<QString> placeId = std::nullopt, QWidget* parent = nullptr);
    ~PilgrimageJournalScreen() override;

    bool loading() const { return _loading; }
    const QStringList& folded() const { return _folded; }
    const PilgrimageGroups& groups() const { return _groups; }
    // Cards made so far; the others wait until they scroll into view.
    int cardsBuilt() const { return _cardsBuilt; }

    void _loadFold();
    void _toggleFold(const QString& key);
    // Removes a place of the user's own with its entries, their files and its visit.
    QCoro::Task<> _deletePlace(HolyPlace place);
    void _placeMenu(const HolyPlace& place, const QPoint& at);
    // The place editor; a saved form becomes a new place or replaces the edited one.
    QCoro::Task<> _editPlace(std::optional<HolyPlace> place);
    // The place record of the editor's values; none for a blank name.
    static std::optional<HolyPlace> _placeFromEditor(const std::optional<HolyPlace>& place, const QVariantMap& values);
    // The date picker; the picked date becomes the start of the pilgrimage.
    QCoro::Task<> _pickStart();
    QCoro::Task<> _export();
    QCoro::Task<> _openPilgrimFolder();
    // The place's own screen; the journal shows what changed there when it closes.
    QCoro::Task<> _openPlace(HolyPlace place, std::optional<QList<HolyPlace>> order);
    void _rebuild();

  Q_SIGNALS:
    void rebuilt();
    // The start picker is up (for tests and callers that drive it).
    void startPickerShown(QDialog* picker);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QCoro::Task<> _init();
    QCoro::Task<> _back();
    void _onRemote();
    QWidget* _header();
    QWidget* _groupHeader(const QString& label, int visited, int total, bool folded, const QString& key);
    void _addCards(const QList<HolyPlace>& places);
    void _fillVisibleCards();
    QWidget* _placeCard(const HolyPlace& place, QWidget* parent);
    void _snack(const QString& message);

    std::optional<QString> _placeId;
    bool _loading = true;
    QStringList _folded;
    PilgrimageGroups _groups;
    QScrollArea* _scroll = nullptr;
    QPointer<QWidget> _content;
    QVBoxLayout* _list = nullptr;
    // Gaps of cards not made yet, with the place each one waits for; owned by the list's layout.
    QList<std::pair<QSpacerItem*, HolyPlace>> _pending;
    int _cardsBuilt = 0;
    QHash<QString, int> _entryCounts; // of the last build
};

} // namespace zelvora
