/*
 * Recognises the label that cites a journey stop and splits it into title and number, with one
 * shared pattern behind both the test and the split. Callers of the pattern itself must trim the
 * text first, as both functions here do.
 */
#include "services/journeys/journey_source.h"

#include "util/js_text.h"

namespace zelvora {

const QRegularExpression& kJourneySrcRe() {
    // `$` of JavaScript without the m flag ends the text only; PCRE's also stands before a
    // final line break, hence \z.
    static const QRegularExpression re = [] {
        const QString s = jsSpaceClass();
        const QString any = jsAnyButLineTerminator();
        return QRegularExpression(QStringLiteral("(?:따라가기|Follow)") + s + QStringLiteral("*·") + s +
                                  QStringLiteral("*(") + any + QStringLiteral("+?)") + s +
                                  QStringLiteral("*(?:([0-9]+)") + s + QStringLiteral("*번|#") + s +
                                  QStringLiteral("*([0-9]+))") + s + QStringLiteral("*\\z"));
    }();
    return re;
}

bool isJourneySource(const QString& text) {
    return kJourneySrcRe().match(jsTrimmed(text)).hasMatch();
}

std::optional<JourneySourceRef> journeySourceRef(const QString& text) {
    const QRegularExpressionMatch m = kJourneySrcRe().match(jsTrimmed(text));
    if (!m.hasMatch()) return std::nullopt;
    // Just one of groups 2 and 3 can take part in a match; the other reads as empty. "Follow ·
    // Paris #3" leaves group 2 empty and gives "Paris" and "3".
    const QString korean = m.captured(2);
    return JourneySourceRef{jsTrimmed(m.captured(1)), korean.isEmpty() ? m.captured(3) : korean};
}

} // namespace zelvora
