#pragma once

#include "o3_fixture.h"
#include "ui/research/orbit/orbit_clock.h"
#include "ui/research/orbit/orbit_fly.h"

namespace zelvora::test {

// Fly tests start with the settings at on and ×1, read already; each puts back what it changed.
class FlyTest : public OrbitTest {
  protected:
    void SetUp() override {
        OrbitTest::SetUp();
        _flyOn() = true;
        _flySpd() = 1.0;
        _flyLoaded() = true;
    }
    void TearDown() override {
        _flyOn() = true;
        _flySpd() = 1.0;
        _flyLoaded() = true;
        OrbitTest::TearDown();
    }
    // Nodes "<prefix>0".. in one year, so the batch order is the id order.
    static RsOrbitNodes flyNodes(const char* prefix, int n, int from = 0) {
        RsOrbitNodes out;
        for (int i = from; i < from + n; ++i)
            out.append(o3Node(QString::fromUtf8(prefix) + QString::number(i).rightJustified(5, u'0'), 0.5, 0.01 * i));
        return out;
    }
    static void diff(_RsOrbitViewState& s, const RsOrbitNodes& old, const RsOrbitNodes& fresh) {
        _OrbFlyUi ui{s};
        ui._flyArm();
        ui._flyDiff(old, fresh);
    }
};

} // namespace zelvora::test
