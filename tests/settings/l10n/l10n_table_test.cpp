/*
 * Compares the l10n table reader with Qt's own JSON parser, which serves as the yardstick. Both
 * sides read the same bytes, with and without expansion of backslash-n, and must return equal
 * optionals, so input refused by one has to be refused by the other. A second test calls the plain
 * reader directly on the two bundled tables, because equal results alone do not tell which reader
 * produced them.
 */
#include "platform/asset_bundle.h"
#include "services/settings/l10n_table.h"

#include "support/qstring_print.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <optional>

using namespace zelvora;

namespace {

using Table = QHash<QString, QString>;

// What the library's parser makes of the bytes, by the rules of the tables: strings as they are,
// other values compact; none when the bytes are not one JSON object.
std::optional<Table> reference(const QByteArray& bytes, bool expand) {
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    Table out;
    // An object holds one value for a key and the parser keeps the last, so
    // {"dup":"first","dup":"second"} gives "second" and the reader under test has to agree.
    const QJsonObject obj = doc.object();
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QJsonValue v = it.value();
        // Numbers get the fewest digits that read back as the same double, so 12.5 stays "12.5".
        // Null is what remains once the other kinds are ruled out.
        QString text = v.isString() ? v.toString()
                       : v.isBool() ? (v.toBool() ? QStringLiteral("true") : QStringLiteral("false"))
                       : v.isDouble() ? QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest)
                       : v.isArray() ? QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact))
                       : v.isObject() ? QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact))
                                      : QStringLiteral("null");
        // JSON escapes are already decoded here, so this finds a real backslash followed by the
        // letter n. The input one\\ntwo arrives with those two characters and gets a line break
        // only when expand is set, while \n was a line break from the start. Keys are left alone.
        if (expand) text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
        out.insert(it.key(), text);
    }
    return out;
}

// Turns a thrown std::exception into nullopt, the same value reference() gives for bytes it
// refuses, so failures can be compared like results.
std::optional<Table> ours(const QByteArray& bytes, bool expand) {
    try {
        return readL10nTable(bytes, expand);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

TEST(L10nTable, ReadsEveryTableAsTheLibraryParserDoes) {
    const QByteArray cases[] = {
        "{}",
        " \r\n\t{ \"a\" : \"b\" , \"c\":\"\" }\n",
        R"({"quote":"say \"hi\"","slash":"a\/b","line":"one\\ntwo","real":"one\ntwo\r\t\b\f","end":"tail\\"})",
        R"({"한글 키":"말씀 🙏 입니다","":"empty key"})",
        R"({"esc\u00e9":"\ud83d\ude4f and \u0041"})",
        R"({"quotes":"\u201c{kind}\u201D","low":"\u0000\u001f\u007F\u0080\u07ff\u0800\uFFFF"})",
        R"({"pair":"\uD83D\uDE4F","key \uac00":"\u005cn stays one escape"})",
        R"({"lone high":"\ud83d and more"})",
        R"({"lone high at end":"\ud83d"})",
        R"({"high then not low":"\ud83d\u0041"})",
        R"({"high then other escape":"\ud83d\n"})",
        R"({"lone low":"\ude4f"})",
        R"({"bad digit":"\u12g4"})",
        R"({"short":"\u12"})",
        R"({"cut":"\u12)",
        R"({"n":12.5,"t":true,"f":false,"z":null,"arr":[1,"x"],"obj":{"k":"v"}})",
        R"({"dup":"first","dup":"second"})",
        R"({"a":"b"} trailing)",
        R"({"a":"b",})",
        R"({"a" "b"})",
        R"({"a": "broken)",
        R"(["a","b"])",
        "",
        "{\"raw\":\"line\nbreak\"}",
        "{\"bad\":\"\xff\xfe\"}",
        "{\"cut\":\"\xed\x95\"}",
        "{\"bad\\q\":\"x\"}",
        AssetBundle::loadBytes(QStringLiteral("assets/i18n/en.json")),
        AssetBundle::loadBytes(QStringLiteral("assets/i18n/ko.json")),
    };
    for (const QByteArray& bytes : cases) {
        for (const bool expand : {false, true}) {
            SCOPED_TRACE(bytes.left(80).toStdString() + (expand ? " (expanded)" : ""));
            EXPECT_EQ(ours(bytes, expand), reference(bytes, expand));
        }
    }
    // Two empty optionals compare equal, so the loop would also pass if en.json gave no table at
    // all. Here a missing table becomes an empty one with size 0 and fails.
    EXPECT_GT(ours(AssetBundle::loadBytes(QStringLiteral("assets/i18n/en.json")), true).value_or(Table()).size(), 0);
}

// The quick reader takes the shipped tables itself: none of them waits for the document parser,
// which costs five times as much on every start.
TEST(L10nTable, TheQuickReaderReadsTheShippedTables) {
    for (const char* path : {"assets/i18n/en.json", "assets/i18n/ko.json"}) {
        SCOPED_TRACE(path);
        const QByteArray bytes = AssetBundle::loadBytes(QString::fromLatin1(path));
        const std::optional<Table> quick = readPlainL10nTable(bytes, true);
        // Presence is required first, since nullopt on both sides would satisfy the comparison
        // below.
        ASSERT_TRUE(quick.has_value());
        EXPECT_EQ(quick, reference(bytes, true));
    }
}
