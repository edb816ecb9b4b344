#pragma once

#include "orbit_fixture.h"

#include "ui/research/orbit/rs_orbit_view.h"

namespace zelvora::test {

// A view of the events on the after side of 1817 with every era shown and the rotation stopped;
// the board's store holds the events.
inline std::unique_ptr<RsOrbitView> barsShownView(RsEventList evs, QSize size = QSize(1100, 760)) {
    RsOrbitViewParams p;
    p.events = std::make_shared<RsEventList>(std::move(evs));
    researchStore().events = p.events;
    p.colorOf = orbTestColour;
    auto view = std::make_unique<RsOrbitView>(p);
    view->resize(size);
    rsOrbitRevG()[QStringLiteral("1817|true")] =
        std::make_shared<QSet<int>>(QSet<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    view->state().after = true;
    view->state().layoutKey = -1;
    view->state()._setSpin(false);
    view->build();
    return view;
}

} // namespace zelvora::test
