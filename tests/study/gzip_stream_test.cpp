/*
 * Inflates a gzip stream in pieces of several sizes and checks that the joined output equals the
 * original bytes. The same streams are then spoiled by an extra byte, a second member, a cut end
 * or a cap that is too low, and each must be refused. The one-shot gunzip call is held to the same
 * cap and trailing-byte rules.
 */
#include "packages/library_feed/feed_fixture.h"

#include "services/study/gzip_stream.h"
#include "services/study/study_pack.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace zelvora;

namespace {

struct Fed {
    bool ok = false;
    QByteArray out;
};

// Feeds `stream` in pieces of `step` bytes (the last one shorter).
Fed feedInPieces(const QByteArray& stream, qsizetype step, qint64 cap = StudyPack::kMaxInflated) {
    GzipStream gz(cap);
    Fed fed;
    bool ok = true;
    for (qsizetype at = 0; at < stream.size() && ok; at += step)
        ok = gz.feed(QByteArrayView(stream.constData() + at, std::min(step, stream.size() - at)), [&](const char* b, qsizetype n) { fed.out.append(b, n); });
    fed.ok = ok && gz.finish();
    return fed;
}

// Noise with runs, so that one input byte can stand for far more output than one chunk holds.
QByteArray sample() {
    // A fixed seed gives the same bytes on each run, so a failure can be repeated.
    QRandomGenerator rng(5);
    QByteArray raw;
    while (raw.size() < 600 * 1024) {
        raw += QByteArray(int(rng.bounded(200000)), char('a' + rng.bounded(26)));
        for (int i = 0; i < 500; ++i) raw += char(rng.bounded(256));
    }
    return raw;
}

TEST(GzipStream, PiecesOfAnySizeInflateToTheWholeAndTheRulesHoldAtEveryCut) {
    const QByteArray raw = sample();
    const QByteArray packed = test::gzipBytes(raw);
    // With a step of packed.size(), an appended byte arrives in a feed of its own, after the
    // stream has already ended.
    for (const qsizetype step : {qsizetype(1), qsizetype(7), qsizetype(4096), qsizetype(65536), packed.size()}) {
        SCOPED_TRACE(step);
        const Fed whole = feedInPieces(packed, step);
        EXPECT_TRUE(whole.ok);
        EXPECT_TRUE(whole.out == raw) << whole.out.size() << " of " << raw.size() << " bytes";
        EXPECT_FALSE(feedInPieces(packed + "x", step).ok) << "a byte after the end";
        EXPECT_FALSE(feedInPieces(packed + test::gzipBytes("more"), step).ok) << "a second member";
        EXPECT_FALSE(feedInPieces(packed.chopped(1), step).ok) << "a cut trailer";
        EXPECT_FALSE(feedInPieces(packed, step, raw.size() - 1).ok) << "one byte over the cap";
        EXPECT_TRUE(feedInPieces(packed, step, raw.size()).ok) << "right at the cap";
    }
    // The whole-buffer form follows the same rules.
    EXPECT_EQ(StudyPack::_gunzip(packed, raw.size()), std::optional<QByteArray>(raw));
    EXPECT_EQ(StudyPack::_gunzip(packed, raw.size() - 1), std::nullopt);
    EXPECT_EQ(StudyPack::_gunzip(packed + "x", raw.size()), std::nullopt);
    EXPECT_EQ(StudyPack::_gunzip({}, raw.size()), std::nullopt);
    EXPECT_EQ(StudyPack::_gunzip("not gzip at all", raw.size()), std::nullopt);
}

} // namespace
