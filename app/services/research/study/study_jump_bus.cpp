/*
 * Reads the number of a reference line and passes jump requests to listeners through two
 * process-wide buses, each keeping its last request. The title and the glossary-only switch both
 * depend on whether the UI language is exactly "ko".
 */
#include "services/research/study/study_jump_bus.h"

#include "services/settings/l10n_service.h"

#include <QRegularExpression>

namespace zelvora {

StudyJump StudyJump::fromReferenceLine(const QString& line) {
    // ASCII digits only, as the reference lines are written.
    static const QRegularExpression re(QStringLiteral("#([0-9]+)"));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch()) return StudyJump{};
    return StudyJump{m.captured(1)};
}

void StudyJumpBus::post(const StudyJump& request) {
    // Stored before the signal, so that a directly connected listener already finds this request
    // in value().
    _value = request;
    Q_EMIT changed();
}

void TavirStudyJumpBus::post(const TavirStudyJumpRequest& request) {
    _value = request;
    Q_EMIT changed();
}

StudyJumpBus& studyJumpRequest() {
    static StudyJumpBus bus;
    return bus;
}

TavirStudyJumpBus& tavirStudyJumpRequest() {
    static TavirStudyJumpBus bus;
    return bus;
}

QString studyTitle() {
    auto& l10n = L10nService::instance();
    return l10n.uiLanguage() == QLatin1String("ko") ? QStringLiteral("Tavir Study") : l10n.tE(QStringLiteral("Tavir Glossary"));
}

bool studyGlossaryOnly() {
    return L10nService::instance().uiLanguage() != QLatin1String("ko");
}

} // namespace zelvora
