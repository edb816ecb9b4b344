#pragma once

#include "services/research/board/research_cards.h"
#include "services/research/board/research_store.h"
#include "ui/research/mind_map/mind_map_model.h"
#include "ui/research/mind_map/mind_plane.h"
#include "ui/research/mind_map/rs_card_pictures.h"

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QThreadPool>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

// An event of the map's fixtures: year 1844 unless given.
inline std::shared_ptr<ResearchEvent> mmEvent(const QString& id, const QString& track, const QStringList& people = {},
                                              const QStringList& places = {}, const QString& year = QStringLiteral("1844"),
                                              const QString& mon = {}, const QString& day = {}) {
    auto e = std::make_shared<ResearchEvent>(id, QString(), track);
    e->year = year;
    e->mon = mon;
    e->day = day;
    e->title = QStringLiteral("Title of ") + id;
    e->people = people;
    e->places = places;
    return e;
}

inline RsMindMapParams mmParams(const RsEventList& events, const QStringList& trackList = {}) {
    RsMindMapParams p;
    p.events = std::make_shared<RsEventList>(events);
    p.colorOf = [](const QString& t) { return QColor::fromHsv(int(qHash(t) % 360), 160, 170); };
    p.trackList = trackList;
    return p;
}

// Lets every picture a plane asked of a worker come in: the workers finish and their answers are
// taken, which may ask for one more, until none is pending.
inline void mmPicturesIn(const RsMindPlane& plane) {
    QDeadlineTimer failAfter(60000);
    while (plane.underlayPicturePending() && !failAfter.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_FALSE(plane.underlayPicturePending()) << "a worker's picture never came";
}

// The same for the pictures of painted cards.
inline void mmCardPicturesIn(const RsCardPictures& pictures) {
    QDeadlineTimer failAfter(60000);
    while (pictures.pending() && !failAfter.hasExpired()) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    ASSERT_FALSE(pictures.pending()) << "a worker's card picture never came";
}

} // namespace zelvora::test
