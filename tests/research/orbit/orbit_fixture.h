/*
 * Builds the events and view parameters of the orbit tests and puts the process-wide state they
 * touch into a known condition. The locale, the revealed era bands and the filter geometry are
 * reset before and after a test, and the board's store is emptied afterwards. A test picks its
 * bands with reveal, then lays out a view made from orbParams.
 */
#pragma once

#include "services/research/board/research_store.h"
#include "services/settings/l10n_service.h"
#include "support/qstring_print.h"
#include "ui/research/orbit/orbit_filter.h"
#include "ui/research/orbit/orbit_state.h"

#include <QColor>
#include <gtest/gtest.h>
#include <memory>

namespace zelvora::test {

inline std::shared_ptr<ResearchEvent> orbEv(const char* id, const char* track, const char* year,
                                            const char* title = "") {
    auto e = std::make_shared<ResearchEvent>(QString::fromUtf8(id), QString(), QString::fromUtf8(track));
    e->year = QString::fromUtf8(year);
    // An omitted title becomes the id, so orbEv("a", "A", "1817") is titled "a".
    e->title = QString::fromUtf8(title).isEmpty() ? QString::fromUtf8(id) : QString::fromUtf8(title);
    return e;
}

inline QColor orbTestColour(const QString& track) {
    static const QRgb palette[] = {0xFFC62828, 0xFF1565C0, 0xFF2E7D32, 0xFFEF6C00, 0xFF6A1B9A, 0xFF00838F};
    // The index depends on the name alone, so equal tracks get equal colours, but two different
    // tracks may share one.
    return QColor::fromRgba(palette[qHash(track) % 6]);
}

// Every test starts with no revealed eras, the panel's first geometry and a Korean UI; the board's
// store holds the test's events, so the visible tracks are those of the fixture.
class OrbitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        l10n().ensureLocaleCodes({QStringLiteral("ko"), QStringLiteral("en")});
        l10n().setLocaleByCode(QStringLiteral("ko"));
        rsOrbitRevG().clear();
        orbFilt() = OrbFiltGeometry{};
        orbFilt().loaded = true;
    }
    void TearDown() override {
        l10n().setLocaleByCode(QStringLiteral("ko"));
        researchStore().events = std::make_shared<RsEventList>();
        rsOrbitRevG().clear();
        orbFilt() = OrbFiltGeometry{};
    }
    static void ui(const char* code) { l10n().setLocaleByCode(QString::fromLatin1(code)); }

    static RsOrbitViewParams orbParams(RsEventList events, qint64 pivot = 1817) {
        RsOrbitViewParams p;
        p.events = std::make_shared<RsEventList>(std::move(events));
        // The view and the store hold the same list: a later write through params.events reaches
        // both. Another call points the store at its own list.
        researchStore().events = p.events;
        p.colorOf = orbTestColour;
        p.pivotYear = pivot;
        return p;
    }
    static void reveal(qint64 pivot, bool after, std::initializer_list<int> bands) {
        // Pivot and side form the key, such as "1817|true"; bands are added to those the slot
        // already holds.
        auto& slot = rsOrbitRevG()[QString::number(pivot) + (after ? QStringLiteral("|true") : QStringLiteral("|false"))];
        if (!slot) slot = std::make_shared<QSet<int>>();
        for (const int b : bands) slot->insert(b);
    }
};

} // namespace zelvora::test
