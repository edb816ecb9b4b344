/*
 * Builds input for the replay tests: rpEv makes one event, spread strings such events out on both
 * sides of a pivot year, and state wraps a list in the orbit view state. state and spread default
 * to the same pivot, 1817, so a test that passes another must pass it to both.
 */
#pragma once

#include "research/orbit/orbit_fixture.h"
#include "ui/research/replay/orbit_anim_ui.h"

#include <memory>

namespace zelvora::test {

inline std::shared_ptr<ResearchEvent> rpEv(const QString& id, const QString& track, qint64 year,
                                           const QString& titleEn = QString()) {
    auto e = std::make_shared<ResearchEvent>(id, QString(), track);
    e->year = QString::number(year);
    e->title = id;
    if (!titleEn.isEmpty()) e->setTitleEn(titleEn);
    return e;
}

inline const QString kRpWrit = QStringLiteral("솔바르의 저작");
inline const QString kRpDannor = QStringLiteral("수호자 단노르의 일대기");
inline const QString kRpLife = QStringLiteral("솔바르 생애");

// The orbit's state over the given events, as the replay finds it.
class ReplayTest : public OrbitTest {
  protected:
    std::unique_ptr<_RsOrbitViewState> state(RsEventList evs, qint64 pivot = 1817) {
        return std::make_unique<_RsOrbitViewState>(orbParams(std::move(evs), pivot));
    }
    // `before` events up to the pivot and `after` past it, over three tracks.
    static RsEventList spread(int before, int after, qint64 pivot = 1817) {
        RsEventList out;
        const QString tracks[3] = {kRpLife, kRpWrit, QStringLiteral("세계 정치")};
        // Years wrap so that long lists stay near the pivot: b0 falls on 1817 itself, b399 on 1418
        // and b400 on 1817 again.
        for (int i = 0; i < before; ++i)
            out.append(rpEv(QStringLiteral("b%1").arg(i), tracks[i % 3], pivot - (i % 400)));
        for (int i = 0; i < after; ++i)
            out.append(rpEv(QStringLiteral("a%1").arg(i), tracks[i % 3], pivot + 1 + (i % 200)));
        return out;
    }
};

} // namespace zelvora::test
