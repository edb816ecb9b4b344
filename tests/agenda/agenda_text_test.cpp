#include "agenda_fixture.h"

#include "services/agenda/agenda_text.h"

namespace zelvora::test {
namespace {

class AgendaText : public ::testing::Test {
  protected:
    void SetUp() override {
        L10nService::instance().ensureLoaded();
        L10nService::instance().setLocaleByCode(QStringLiteral("en"));
    }
    void TearDown() override { L10nService::instance().setLocaleByCode(QStringLiteral("en")); }
    static AgendaDoc doc(const QString& ko, const QString& en = {}) {
        AgendaDoc d = AgendaDoc::make(QStringLiteral("memo"), QStringLiteral("m"));
        d.deltaKo = ko;
        d.deltaEn = en;
        return d;
    }
};

TEST_F(AgendaText, PlainTextOfABody) {
    const struct {
        const char* body;
        const char* plain;
    } cases[] = {
        {"", ""},
        {" \n\t ", ""},
        {"not json {", "not json {"},
        {R"([{"insert":"Hello\n"},{"insert":{"image":"/x.png"}},{"insert":"world\n"}])", "Hello\nworld"},
        {R"({"ops":[{"insert":"in ops  \n"}]})", "in ops"},
        {R"({"text":"no ops"})", R"({"text":"no ops"})"},
        {R"("a string")", R"("a string")"},
        {R"([1, "x", {"insert":5}, {"insert":"kept"}])", "kept"},
        {"[{\"insert\":\"a\\uFEFF\"}]", "a"},
        {"[{\"insert\":\"a\\u0085\"}]", "a\u0085"},
    };
    for (const auto& c : cases) EXPECT_EQ(agendaPlain(u8(c.body)), u8(c.plain)) << c.body;
}

TEST_F(AgendaText, PreviewTakesKoreanElseEnglishOnOneLineOf140) {
    const QString l140(140, QLatin1Char('x'));
    const QString l141 = l140 + QLatin1Char('y');
    auto delta = [](const QString& text) {
        return QStringLiteral("[{\"insert\":\"%1\\n\"}]").arg(text);
    };
    const struct {
        QString ko, en, preview;
    } cases[] = {
        {delta(QStringLiteral("  one\\n\\ttwo  \\u3000three ")), {}, QStringLiteral("one two three")},
        {QStringLiteral("[{\"insert\":\"\\n\"}]"), delta(QStringLiteral("english")), QStringLiteral("english")},
        {QStringLiteral(R"({"text":"no ops"})"), delta(QStringLiteral("fallback")), QStringLiteral("fallback")},
        {QStringLiteral("raw text"), delta(QStringLiteral("unused")), QStringLiteral("raw text")},
        {{}, {}, {}},
        {delta(l140), {}, l140},
        {delta(l141), {}, l140 + QChar(0x2026)},
        // A run of spaces at the limit: one space counts, trailing ones do not.
        {delta(l140.left(139) + QStringLiteral("  \\t y")), {}, l140.left(139) + QLatin1Char(' ') + QChar(0x2026)},
        {delta(l140 + QStringLiteral(" \\n ")), {}, l140},
        {delta(QStringLiteral("\\u3000 ") + l140 + QStringLiteral(" ") + l140), {}, l140 + QChar(0x2026)},
        {delta(QStringLiteral("a\\uFEFFb")), {}, QStringLiteral("a b")},
        {delta(QStringLiteral("a\\u0085b")), {}, QStringLiteral("a\u0085b")},
    };
    for (const auto& c : cases) EXPECT_EQ(agendaPreview(doc(c.ko, c.en)), c.preview) << c.ko.toStdString();
}

TEST_F(AgendaText, HostileBodiesGiveTheirTextAndNeverThrow) {
    const QString deep = QString(2000, QLatin1Char('[')) + QString(2000, QLatin1Char(']'));
    EXPECT_EQ(agendaPlain(deep), deep) << "refused for depth: the raw text";
    EXPECT_FALSE(agendaDeltaOps(deep).has_value());
    const QString loneSurrogate = QStringLiteral("[{\"insert\":\"\\ud800\"}]");
    EXPECT_FALSE(agendaDeltaOps(loneSurrogate).has_value());
    EXPECT_EQ(agendaPlain(loneSurrogate), loneSurrogate);
    const QString huge = QStringLiteral("[{\"insert\":\"") + QString(50 * 1024 * 1024, QLatin1Char('a')) +
                         QStringLiteral("\"}]");
    EXPECT_EQ(agendaPlain(huge).size(), 50 * 1024 * 1024);
    EXPECT_EQ(agendaPreview(doc(huge)).size(), 141);
}

TEST_F(AgendaText, DisplayTitlesUseThePrefixOfTheInterfaceLanguage) {
    const struct {
        const char* lang;
        const char* stored;
        const char* shown;
    } cases[] = {
        {"en", "Memo_Task_Plan", "Memo_Plan"},
        {"ko", "Memo_Task_Plan", "메모_Plan"},
        {"en", "Memo_", "Memo_"},
        {"en", "Plain title", "Plain title"},
        {"en", "안건_회의", "Task_회의"},
        {"ko", "Task_Budget", "안건_Budget"},
        {"en", "회의록_성력-181-03", "Minutes_T.E.-181-03"},
        {"ko", "회의록_성력-181-03", "회의록_성력-181-03"},
        {"ja", "Minutes_성력-1", "Minutes_T.E.-1"},
        {"en", "성력 without prefix", "T.E. without prefix"},
    };
    for (const auto& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        EXPECT_EQ(agendaDisplayTitle(u8(c.stored)), u8(c.shown)) << c.lang << " " << c.stored;
    }
}

TEST_F(AgendaText, KindPrefixesAndLabels) {
    const struct {
        const char* lang;
        const char* kind;
        const char* prefix;
        const char* label;
    } cases[] = {
        {"ko", "agenda", "안건_", nullptr},       {"en", "agenda", "Task_", nullptr},
        {"ko", "memo", "메모_", nullptr},         {"en", "minutes", "Minutes_", "My Service Minutes"},
        {"ko", "minutes", "회의록_", "나의 봉사 회의록"}, {"en", "writing", "", nullptr},
        {"en", "writing_dir", "", "My Service Minutes"}, {"ko", "prayer", "", "나의 봉사 회의록"},
    };
    for (const auto& c : cases) {
        L10nService::instance().setLocaleByCode(QString::fromLatin1(c.lang));
        EXPECT_EQ(_kindPrefix(QString::fromLatin1(c.kind)), u8(c.prefix)) << c.lang << c.kind;
        if (c.label) {
            EXPECT_EQ(_kindLabel(QString::fromLatin1(c.kind)), u8(c.label)) << c.lang << c.kind;
        }
    }
    EXPECT_EQ(_kindLabel(QStringLiteral("writing")), l10n().tr(QStringLiteral("myWritingsTitle")));
    EXPECT_EQ(_kindLabel(QStringLiteral("memo")), l10n().tr(QStringLiteral("wqmMemo")));
}

} // namespace
} // namespace zelvora::test
