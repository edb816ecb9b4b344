#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zelvora {

// What the journey references of other screens need of a journey asset: its id, its stored
// titles and its stop ids in travel order. Display values, credits and the user's stop edits
// belong to the journey screen.
struct Journey {
    QString id;
    QString titleKo;
    QString titleEn;
    QStringList stopIds;
    bool operator==(const Journey&) const = default;
};

using JourneyList = std::shared_ptr<const QList<Journey>>;

// The journey ids in load order; each is read from "assets/data/journeys/<id>.json".
const QStringList& journeyIds();

// Reads the one journey asset's text; none when it is not a JSON object, its "stops" is not a
// list or a stop is not an object.
std::optional<Journey> journeyFromAsset(const QByteArray& text);

// Every journey asset that reads, in the order of the ids; never fails. Runs on a worker.
QCoro::Task<JourneyList> journeyLoadAll();
// The list of the first completed load, kept for the run (an empty list too).
QCoro::Task<JourneyList> journeysCached();
void _forgetJourneysCache();

// Where a reference points: a journey and a stop index.
struct JourneyTarget {
    Journey journey;
    int stopIndex = 0;
    bool operator==(const JourneyTarget&) const = default;
};
// The journey and stop that an item id ("jrn_" or "jc_", the journey id, "_" and a stop id) or,
// failing that, a journey reference label in `text` names among `journeys`; none when neither does.
std::optional<JourneyTarget> journeyRefTarget(const QList<Journey>& journeys, const QString& refId,
                                              const QString& text);

// How a reference opens the journey screen as a page where the desk offers no tab: given the
// caller, the journey id and the stop index. The journey screen installs it.
using JourneyPageOpener = std::function<void(QWidget* context, const QString& journeyId, int stopIndex)>;
void setJourneyPageOpener(JourneyPageOpener opener);

// Opens the journey and stop that the reference names, as a desk tab when the desk offers it.
// True when a journey was found, also when nothing could open it.
QCoro::Task<bool> openJourneyRef(QWidget* context, QString refId, QString text);

} // namespace zelvora
