#include "ai_road_fixture.h"

namespace zelvora::test {
namespace {

class AiErrorText : public AiRoadTest {};

const QString kSentence = QStringLiteral("The EI server answered with an error (HTTP 502)");

TEST_F(AiErrorText, AnErrorBodyIsOneShortLineOfPlainText) {
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* name;
        QString body;
        QString shown; // what follows ": ", or none for the sentence alone
        bool cut;
    };
    const QList<Case> cases = {
        {"empty", QString(), QString(), false},
        {"only white space", QStringLiteral(" \n\t\r\n "), QString(), false},
        {"lines folded", QStringLiteral("  Bad\r\ngateway\n\n\tnow  "), QStringLiteral("Bad gateway now"), false},
        {"controls are spaces", QStringLiteral("a\x01\x1b[31mb\u200Bc"), QStringLiteral("a [31mb c"), false},
        {"markup kept as text", QStringLiteral("<b>**busy**</b>"), QStringLiteral("<b>**busy**</b>"), false},
        {"placeholders of the server stay", QStringLiteral("{status} {body}"), QStringLiteral("{status} {body}"), false},
        {"exactly the limit", QString(AiHttp::kErrorBodyChars, u'x'), QString(AiHttp::kErrorBodyChars, u'x'), false},
        {"one more is cut", QString(AiHttp::kErrorBodyChars + 1, u'y'), QString(AiHttp::kErrorBodyChars, u'y'), true},
        {"no half character", QString(AiHttp::kErrorBodyChars - 1, u'z') + emoji, QString(AiHttp::kErrorBodyChars - 1, u'z'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString got = AiHttp::statusError(502, c.body);
        if (c.shown.isEmpty()) {
            EXPECT_EQ(got, kSentence + QLatin1Char('.'));
            continue;
        }
        EXPECT_EQ(got, kSentence + QStringLiteral(": ") + c.shown + (c.cut ? QString(QChar(0x2026)) : QString()));
    }
}

TEST_F(AiErrorText, TheSentenceIsInTheLanguageOfTheUi) {
    L10nService::instance().setLocaleByCode(QStringLiteral("ko"));
    EXPECT_EQ(AiHttp::statusError(500, QStringLiteral("x")), QStringLiteral("EI 서버가 오류로 답했습니다 (HTTP 500): x"));
    L10nService::instance().setLocaleByCode(QStringLiteral("en"));
}

} // namespace
} // namespace zelvora::test
