#pragma once

// Screenshots wait for the animations they show to end, not for a time.
#include <QAbstractAnimation>
#include <QObject>
#include <QTest>

namespace zelvora::test {

inline bool noAnimationRunning(const QObject* root) {
    for (const QAbstractAnimation* a : root->findChildren<QAbstractAnimation*>())
        if (a->state() == QAbstractAnimation::Running && a->loopCount() != -1) return false;
    return true;
}

// True once every finite animation under `root` has stopped; endless ones (spinners) never do.
inline bool waitAnimationsSettled(const QObject* root, int limitMs = 15000) {
    return QTest::qWaitFor([&] { return noAnimationRunning(root); }, limitMs);
}

} // namespace zelvora::test
