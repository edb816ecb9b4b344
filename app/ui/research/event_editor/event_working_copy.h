#pragma once

#include "services/research/board/research_cards.h"
#include "services/research/board/research_store.h"
#include "ui/research/board/cards/place_maps_block.h"
#include "ui/research/event_editor/event_photos.h"
#include "ui/research/event_editor/event_sources.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

namespace zelvora {

inline constexpr const char16_t* kRsFirstPhase = u"예언 주기 (1844 이전)";
inline constexpr const char* kRsNewTrackValue = "__rsusr_new__";

// What the event editor edits while it is open; the event itself changes only at commit.
struct EventWorkingCopy {
    std::shared_ptr<ResearchEvent> event;
    bool isNew = false;

    QString year, mon, day;
    QString titleKo, noteKo;
    QString titleEn, noteEn;
    // The interface language when it is neither Korean nor English.
    std::optional<QString> thirdLang;
    QString titleLoc, noteLoc;
    QString insightKo, insightEn, insightLoc;
    // "toEn" or "fromEn" while an insight translation runs.
    QString runningInsight;
    QString sourceInput, linkInput;

    QString phase;
    bool phaseFixed = true;
    QString initialPhase;
    QString track;
    QStringList trackChoices;
    QStringList phaseChoices;

    QStringList images, videos, links, sources, people, places;
    QList<qint64> bookIds;
    QStringList sourcesEn;

    bool dragHover = false;
    bool peopleEdit = false;
    bool noteRunning = false;
    RsSourcesState sourcesState;
    RsPhotoState photoState;

    std::shared_ptr<RsPlaceFocus> placeFocus = std::make_shared<RsPlaceFocus>();
    int grade = 0;

    std::shared_ptr<ResearchEvent> navTarget;
    RsEventList navList;
    int navPos = -1;
};

// `edit` null makes a new event with a fresh id; `phase` and `track` are a new event's defaults.
// `navList` is the navigation list of a docked existing event, else empty.
EventWorkingCopy rsWorkingCopy(std::shared_ptr<ResearchEvent> edit, const QString& phase, const QString& track,
                               RsEventList navList = {});

// The working copy differs from the event.
bool rsWorkingDirty(const EventWorkingCopy& w);

// A change of the year, month or day text: the era follows the date while it was not chosen.
void rsWorkingDateChanged(EventWorkingCopy& w);
// An era chosen by hand: the first era for an empty choice; fixed from now on.
void rsWorkingChooseEra(EventWorkingCopy& w, const QString& era);
// The year-guess row's apply.
void rsWorkingApplyGuess(EventWorkingCopy& w, const QString& year, const QString& mon, const QString& day);
// A track chosen from the list (not the new-column entry): the first built-in one when empty.
void rsWorkingChooseTrack(EventWorkingCopy& w, const QString& track);
// A new column's name came back from the name dialog.
void rsWorkingAddTrack(EventWorkingCopy& w, const QString& name);

struct RsCommitOutcome {
    enum class Kind { saved, blankTitle, gone };
    Kind kind = Kind::saved;
    // The date taken from the texts, as the message shows it.
    std::optional<QString> yearShown;
    // The event the store holds and that now carries the working copy.
    std::shared_ptr<ResearchEvent> stored;
};

// Writes the working copy into the store's event of that id (a new event is appended) and starts
// the store's save of that card. A blank Korean title or an event the store no longer holds
// writes nothing. The working copy then refers to the stored event.
RsCommitOutcome rsWorkingCommit(EventWorkingCopy& w);

// Removes every event of that id, records its deletion now and starts the whole board's save.
void rsDeleteEvent(const QString& id);

// The extensions, lower case, of files that go to the images and to the videos.
const QStringList& rsImageExtensions();
const QStringList& rsVideoExtensions();

// Sorts dropped or picked items (path texts, or file URLs whose local path is taken) into the
// images, videos or Korean sources, each path once per list.
void rsTakeFiles(EventWorkingCopy& w, const QList<QVariant>& items);

// The board's events the master view shows now, in date order; events of equal dates in board
// order.
RsEventList _rsNavList();
// Drops the kept date and kind keys: an event was changed in place.
void rsNavListForget();

// The process-wide values the docked editor shares with the page and the views.
struct RsEditorGlobals {
    // A page with a dock is on screen.
    bool _rsPageOpen = false;
    // The id of the event open in the editor.
    QString _rsEditingId;
    // How another view switches an open docked editor to another event; null without one.
    std::shared_ptr<std::function<void(std::shared_ptr<ResearchEvent>)>> _rsDockEventHook;
};
RsEditorGlobals& rsEditorGlobals();

} // namespace zelvora
