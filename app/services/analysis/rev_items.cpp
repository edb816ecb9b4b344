/*
 * Turns the type numbers and stored texts of analysis items into what the views show. A built-in
 * table gives each type its label, colour and box mark, and _type lets the loaded pack replace the
 * first two. The pack is asked for at each call and nothing is cached here, so a new pack takes
 * effect at the next call.
 */
#include "services/analysis/rev_items.h"

#include "services/ai/revision_rules/revision_rules_store.h"
#include "services/library/bilingual_text.h"
#include "util/json_text.h"

#include <QRegularExpression>

namespace zelvora {

namespace {

struct RevTypeRow {
    const char* label;
    const char* english;
    QRgb color;
    const char* box;
};

// The position in the table is the type number, so rows must keep their order, and a new row needs
// the bound in revTypeRow raised. Row 0 also serves numbers outside 1 to 7.
constexpr RevTypeRow kRevTypeRows[] = {
    {"근거", "Note", 0x6A1B9A, "✍"},
    {"오역", "Mistranslation", 0xC62828, "⑥"},
    {"누락·덧붙임", "Omission/addition", 0xEF6C00, "④"},
    {"용어집", "Glossary", 0x1565C0, "③"},
    {"고정어", "Fixed term", 0x3949AB, "③"},
    {"문체", "Register", 0x00897B, "⑦"},
    {"맞춤법", "Spelling", 0x2E7D32, "⑤"},
    {"다듬기", "Polish", 0x607D8B, "✍"},
};

const RevTypeRow& revTypeRow(int type) {
    return type >= 1 && type <= 7 ? kRevTypeRows[type] : kRevTypeRows[0];
}

} // namespace

int revItemType(const nlohmann::ordered_json& value) {
    const nlohmann::ordered_json* v = value.is_object() ? JsonText::member(value, "type") : &value;
    if (!v) return 0;
    if (v->is_number()) {
        const std::optional<qint64> n = JsonText::saturatedInt(*v);
        // A number that does not fit an int gives 0 instead of wrapping to some other type:
        // 3000000000 becomes 0.
        return n && *n >= INT_MIN && *n <= INT_MAX ? int(*n) : 0;
    }
    if (v->is_string()) {
        bool ok = false;
        // The whole text must be an integer: " 3 " gives 3, but "3.5" gives 0.
        const int n = JsonText::of(*v).trimmed().toInt(&ok);
        return ok ? n : 0;
    }
    return 0;
}

RevType _type(int type) {
    const RevTypeRow& b = revTypeRow(type);
    RevType out{koOrE(b.label, b.english), QColor::fromRgb(0xff000000u | b.color), QString::fromUtf8(b.box)};
    const std::optional<RevRules>& rules = revisionRules().rules();
    const QString id = QString::number(type);
    // A type the pack does not define keeps the built-in label and colour.
    if (rules && rules->typeOf(id)) {
        out.label = rules->typeName(id, koreanUi() ? QStringLiteral("ko") : QStringLiteral("en"));
        out.color = rules->typeColor(id);
    }
    return out;
}

QString revTypeLabel(int type) {
    return _type(type).label;
}

QColor revTypeColor(int type) {
    return _type(type).color;
}

QString revTypeBox(int type) {
    return QString::fromUtf8(revTypeRow(type).box);
}

QString revDisp(const QString& text) {
    return QString(text).replace(QStringLiteral("Vesk 판단"), QStringLiteral("번역가 판단"));
}

bool revIsEi(const QString& authorId) {
    static const QString engine = QStringLiteral("qrv-intelligence");
    // Tested before the pack, so items under the built-in id are still recognised when the pack
    // names an author of its own.
    if (authorId == engine) return true;
    const std::optional<RevRules>& rules = revisionRules().rules();
    const nlohmann::ordered_json* author = rules ? JsonText::member(rules->data(), "author") : nullptr;
    const QString id = author && author->is_object() ? JsonText::field(*author, "id") : QString();
    return authorId == (id.isEmpty() ? engine : id);
}

QString revCleanNote(const QString& note) {
    static const QRegularExpression tag(QStringLiteral("\\s*\\[(?:QRV Intelligence|EI|claude-app)\\b[^\\]]*\\]"));
    static const QRegularExpression dot(QStringLiteral("\\s*\u00B7\\s*$"));
    QString text = note;
    // Tags go first, because the dot is matched only at the end: "Good · [EI]" becomes "Good ·"
    // and then "Good". The word boundary in the pattern keeps a text such as "[EIGHT]".
    text.remove(tag);
    text.remove(dot);
    return text.trimmed();
}

} // namespace zelvora
