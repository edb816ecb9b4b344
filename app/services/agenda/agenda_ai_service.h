#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>

namespace zelvora {

// What one AI action of the document editor asks for: the action ("toEn", "toKo", "toOther",
// "proofEn", "refineKo"), the document's kind, the source side's plain text, the interface
// language and the chosen other language.
struct AgendaAiRequest {
    QString action;
    QString kind;
    QString source;
    QString uiLang;
    QString otherLang;
};

// Which AI call an action makes and with what.
struct AgendaAiRoute {
    enum class Call { toLanguage, koreanToEnglish, englishToTarget, refineKorean, refineInLanguage };
    Call call = Call::toLanguage;
    QString text;
    // The language name for toLanguage and refineInLanguage, the code for englishToTarget.
    QString target;
    // The language code for refineInLanguage.
    QString code;
    // The answer gets "성력" written "T.E.".
    bool eraOnAnswer = false;
    // The answer replaces the source side; else it goes to the translation side.
    bool toSource = false;
};

// The editor's AI actions without the editor: the language guess, the routing of an action to
// the AI services with the minutes hashtags and the era word converted, and a time limit on the
// call. Raises StateError with a text for the user.
class AgendaAiService {
  public:
    static constexpr std::chrono::milliseconds kLimit{75000};
    // An answer longer than this many times its source (and than the floor) is no translation or
    // proofreading of it, and a text that size would freeze the editor that lays it out.
    static constexpr qsizetype kAnswerGrowth = 16;
    static constexpr qsizetype kAnswerFloor = 65536;

    // "ko", "en" or "other" by the shares of Hangul and Latin letters among the counted code points.
    static QString detectLang(const QString& text);
    // The primary subtag of an interface language code ("en" of "en-GB" and "en_US").
    static QString primaryOf(const QString& code);
    static QString eraToEnglish(QString text);
    // Every "#" + the normalised Korean form of a built-in minutes tag becomes "#" + its English form.
    static QString minutesTagsToEnglish(QString text);
    static AgendaAiRoute route(const AgendaAiRequest& request);
    // Runs the route under the time limit; the answer trimmed and, where the route says, with the
    // era word converted. Raises on a blank source, an error of the AI service, the time limit,
    // a blank answer and one past the length bound.
    static QCoro::Task<QString> run(AgendaAiRequest request);
    // The endpoint as the log shows it: scheme, host, port and path only.
    static QString logUrl(const QString& url);

    static QString emptySourceError();
    static QString emptyAnswerError();
    static QString timeoutError();
    static QString tooLongError(qsizetype length);

    static std::chrono::milliseconds limit();
    // Tests shorten the limit; zero or less puts the default back.
    static void setLimitForTests(std::chrono::milliseconds limit);
    // Calls whose waiter gave up at the limit and that have not ended yet.
    static int callsStillRunning();
};

} // namespace zelvora
