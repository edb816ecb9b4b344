/*
 * Works out the number offered for a new decision line from era, year, meeting and sequence.
 * suggest takes the year from the meeting's time and the meeting number from the first source that
 * has one: the entry, the title, then a count of that year's meetings. nextSequence then looks for
 * numbers already used under that year and meeting. Nothing is stored, so the number is only an
 * offer until the text itself contains it.
 */
#include "services/agenda/minutes_decision.h"

#include "services/agenda/minutes_numbering.h"
#include "services/settings/l10n_service.h"
#include "util/js_text.h"

#include <QRegularExpression>
#include <limits>

namespace zelvora {

namespace {

QString decisionEntryText(const MinutesStore::Json& entry, const char* key) {
    return entry.is_object() && entry.contains(key) ? MinutesStore::textOf(entry[key]) : QString();
}

} // namespace

// The Korean and English words match whatever the interface language is, the translated word
// matches too, and the era may be absent. With year 183 and meeting 04, "결정사항 성력-183-04-07:" gives
// 8.
qint64 MinutesDecision::nextSequence(const QString& text, const QString& year, const QString& meetingNo) {
    const QString s = jsSpaceClass();
    // \d of the stored texts' own matching is ASCII only.
    const QRegularExpression pattern(
        QStringLiteral("(?:결정") + s + QStringLiteral("?사항|Decision|") +
            QRegularExpression::escape(l10n().tE(QStringLiteral("Decision"))) + QStringLiteral(")") + s +
            QStringLiteral("+(?:성력-|T\\.?E\\.?-)?") + QRegularExpression::escape(year + QLatin1Char('-') + meetingNo + QLatin1Char('-')) +
            QStringLiteral("([0-9]+)"),
        QRegularExpression::CaseInsensitiveOption);
    qint64 largest = 0;
    bool found = false;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        bool ok = false;
        // Too long for 64 bits counts as a number that does not parse.
        const qint64 n = it.next().capturedView(1).toLongLong(&ok);
        largest = qMax(largest, ok ? n : 0);
        found = true;
    }
    if (!found) return 1;
    // Adding one to the largest 64-bit value would overflow, so that value is returned unchanged.
    return largest == std::numeric_limits<qint64>::max() ? largest : largest + 1;
}

MinutesDecision::Suggestion MinutesDecision::suggest(const Inputs& in) {
    Suggestion out;
    const QDateTime meeting = MinutesNumbering::atOf(in.entry).value_or(in.now);
    const std::optional<int> year = MinutesNumbering::faithYear(meeting);
    out.year = QString::number(year.value_or(0));

    out.meetingNo = minutesShortNo(jsTrimmed(decisionEntryText(in.entry, "no")));
    if (out.meetingNo.isEmpty()) {
        const QString s = jsSpaceClass();
        static const QRegularExpression inTitle(QStringLiteral("(?:성력|T\\.?E\\.?)") + s + QStringLiteral("*-?") + s +
                                                QStringLiteral("*([0-9]+)") + s + QStringLiteral("*-") + s +
                                                QStringLiteral("*([0-9]+)"));
        const QRegularExpressionMatch m = inTitle.match(in.title);
        // The first number in the title is the year and is not compared with the meeting's; the
        // second is the meeting number, "04" in "성력-183-04".
        if (m.hasMatch()) out.meetingNo = m.captured(2);
    }
    if (out.meetingNo.isEmpty()) {
        QList<QDateTime> dates;
        if (in.meta.is_object())
            for (auto it = in.meta.begin(); it != in.meta.end(); ++it) {
                const std::optional<QDateTime> at = MinutesNumbering::atOf(*it);
                if (!at || MinutesNumbering::faithYear(*at) != year) continue;
                if (QString::fromStdString(it.key()) == in.docId || *at <= meeting) dates.append(*at);
            }
        // The meeting has to be counted even when its own entry is not in the store, so two
        // earlier meetings make this one "03".
        if (!dates.contains(meeting)) dates.append(meeting);
        int count = 0;
        for (const QDateTime& d : dates) count += d <= meeting ? 1 : 0;
        out.meetingNo = MinutesNumbering::twoDigits(count);
        out.automatic = true;
    }

    // Both texts are searched together, so a number used on one side only is not offered again.
    const qint64 next = nextSequence(in.koText + QLatin1Char('\n') + in.enText, out.year, out.meetingNo);
    out.number = (in.english ? QStringLiteral("T.E.") : QStringLiteral("성력")) + QLatin1Char('-') + out.year + QLatin1Char('-') +
                 out.meetingNo + QLatin1Char('-') + QStringLiteral("%1").arg(next, 2, 10, QLatin1Char('0'));

    // Stored tags keep their order in front; a built-in one is added only when its normalised form
    // is not among them yet.
    out.tags = in.storedTags;
    for (const MinutesTagPair& p : minutesBuiltInTags()) {
        const QString t = minutesTagNorm(in.english ? l10n().tE(p.en) : p.ko);
        if (!out.tags.contains(t)) out.tags.append(t);
    }
    return out;
}

QString MinutesDecision::label(const QString& number, bool english) {
    const QString n = jsTrimmed(number);
    return (english ? l10n().tE(QStringLiteral("Decision")) + QLatin1Char(' ') : QStringLiteral("결정사항 ")) + n + QLatin1Char(':');
}

} // namespace zelvora
