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

// Ends every finite animation under `root` at once in its end state, as its time running out
// would: for a test of where a change lands, not of how it moves. Groups end their members.
inline void finishAnimations(const QObject* root) {
    for (QAbstractAnimation* a : root->findChildren<QAbstractAnimation*>())
        if (a->state() == QAbstractAnimation::Running && !a->group() && a->loopCount() != -1 && a->totalDuration() >= 0)
            a->setCurrentTime(a->totalDuration());
}

} // namespace zelvora::test
