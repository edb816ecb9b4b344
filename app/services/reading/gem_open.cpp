/*
 * Opens the book passage behind a saved gem or bookmark and makes the texts that show such items.
 * Both ways of opening check that the shell can open a paragraph, find the book, leave a focus
 * record with ShellOpener and then call openPara. The focus is set only once a book is found, so a
 * failed lookup leaves the pending one untouched. The keys "gem:" and "bm:" plus the id are built
 * alike for the focus and for the list of linkable items, and must stay the same in both.
 */
#include "services/reading/gem_open.h"

#include "repositories/scripture_repository.h"
#include "services/records/json_list_store.h"
#include "services/shell/shell_opener.h"

#include <QSet>

namespace zelvora {

namespace {

constexpr int kFocusTextLimit = 80;
constexpr int kLabelLimit = 40;
constexpr int kShortLimit = 22;

// Makes titles comparable regardless of case and underscores: "Song_of_Songs" and "song of songs"
// become equal.
QString normalisedTitle(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('_'), QLatin1Char(' '));
    return out.toLower();
}

// An empty text becomes no value, so the alternative search text is set only when there is
// something to find.
std::optional<QString> englishOrNone(const QString& en) {
    if (en.isEmpty()) return std::nullopt;
    return en.left(kFocusTextLimit);
}

// Replaces any focus still pending. Both search texts are cut to 80 characters; the label is taken
// as given.
void setFocus(const QString& number, const QString& label, const QString& key, const QString& text,
              const QString& en) {
    SrcFocus focus;
    focus.num = number;
    focus.focusLabel = label;
    focus.anchorKey = key;
    focus.findText = text.left(kFocusTextLimit);
    focus.findTextAlt = englishOrNone(en);
    ShellOpener::pendingSrcFocus() = std::move(focus);
}

// Accepts the id as a number or as text: 12, 12.0 and " 12 " all give 12, while a missing field,
// null or "12a" gives 0.
qint64 pidOf(const nlohmann::ordered_json& record) {
    const auto it = record.find("pid");
    if (it == record.end()) return 0;
    // Integers are tested before numbers in general, because going through double would lose
    // digits above 2^53.
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_number()) return qint64(it->get<double>());
    if (it->is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok, 10);
        return ok ? v : 0;
    }
    return 0;
}

QString bookmarkTitle(const nlohmann::ordered_json& record, bool ko) {
    const QString en = gemField(record, "bookEn");
    QString title = (!ko && !en.isEmpty()) ? en : gemField(record, "book");
    return title.replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace

// Strings are returned without quotes, which dump() would add. Other values come back as their
// JSON text, so a number 12 stored unquoted gives "12"; a missing field, null or a record that is
// not an object gives an empty string.
QString gemField(const nlohmann::ordered_json& record, const char* name) {
    if (!record.is_object()) return {};
    const auto it = record.find(name);
    if (it == record.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

GemSource gemSourceSplit(const nlohmann::ordered_json& gem) {
    const QString full = gemField(gem, "fullSource");
    const QString line = full.trimmed().isEmpty() ? gemField(gem, "source") : full;
    // For "Genesis §12 a" the match is at 7, and skipping the space and the sign leaves "12 a", of
    // which "12" is the number. Without a sign the whole line is the name and the number is empty.
    const qsizetype at = line.indexOf(QStringLiteral(" \u00A7"));
    if (at < 0) return {line.trimmed(), {}};
    const QString rest = line.mid(at + 2).trimmed();
    const qsizetype space = rest.indexOf(QLatin1Char(' '));
    return {line.left(at).trimmed(), space < 0 ? rest : rest.left(space)};
}

std::optional<Book> gemFindBook(const QList<Book>& books, const QString& name) {
    // An empty name would otherwise match the first book that lacks a title in one of the two
    // languages.
    if (name.isEmpty()) return std::nullopt;
    const QString wanted = normalisedTitle(name);
    for (const Book& b : books)
        if (normalisedTitle(b.titleKo) == wanted || normalisedTitle(b.titleEn) == wanted) return b;
    return std::nullopt;
}

void setGemSrcFocus(const nlohmann::ordered_json& gem, const QString& number) {
    const QString text = gemField(gem, "text").trimmed();
    const QString en = gemField(gem, "textEn").trimmed();
    const QString label = (text.isEmpty() ? en : text).left(kLabelLimit);
    setFocus(number, QStringLiteral("\U0001F48E ") + label, QStringLiteral("gem:") + gemField(gem, "id"), text, en);
}

void setBookmarkSrcFocus(const nlohmann::ordered_json& bookmark) {
    const QString text = gemField(bookmark, "text").trimmed();
    const QString en = gemField(bookmark, "textEn").trimmed();
    const QString own = gemField(bookmark, "label").trimmed();
    // A label of the bookmark's own is used at full length; only one made from the text is cut to
    // 40.
    const QString label = own.isEmpty() ? (text.isEmpty() ? en : text).left(kLabelLimit) : own;
    setFocus(gemField(bookmark, "num"), QStringLiteral("\U0001F516 ") + label,
             QStringLiteral("bm:") + gemField(bookmark, "id"), text, en);
}

// The record is taken by value so that the coroutine owns it; a reference could dangle after a
// suspension.
QCoro::Task<bool> openGemInBook(nlohmann::ordered_json gem) {
    if (!ShellOpener::offers(ShellReach::para)) co_return false;
    const GemSource source = gemSourceSplit(gem);
    const std::optional<Book> book = gemFindBook(ScriptureRepository::instance().getAllBooks(), source.bookName);
    if (!book) co_return false;
    // Set right before the call: no other opening can come in between.
    setGemSrcFocus(gem, source.number);
    // A gem's source line holds a number but no paragraph id, hence the 0.
    co_await ShellOpener::openPara(book->code, 0, source.number);
    co_return true;
}

QCoro::Task<bool> openBookmarkInBook(nlohmann::ordered_json bookmark) {
    if (!ShellOpener::offers(ShellReach::para)) co_return false;
    const QList<Book> books = ScriptureRepository::instance().getAllBooks();
    const QString code = gemField(bookmark, "code");
    std::optional<Book> book;
    // The code is tried first because it is an exact match; the stored titles serve only when no
    // book has that code.
    for (const Book& b : books)
        if (b.code == code) {
            book = b;
            break;
        }
    if (!book) book = gemFindBook(books, gemField(bookmark, "book"));
    if (!book) book = gemFindBook(books, gemField(bookmark, "bookEn"));
    if (!book) co_return false;
    setBookmarkSrcFocus(bookmark);
    co_await ShellOpener::openPara(book->code, pidOf(bookmark), gemField(bookmark, "num"));
    co_return true;
}

// With ko false the English text is preferred, falling back to "text" when it is empty.
QString LinkedItem::text(bool ko) const {
    const QString en = gemField(record, "textEn");
    if (!ko && !en.isEmpty()) return en;
    return gemField(record, "text");
}

QString LinkedItem::shortText(bool ko) const {
    QString out;
    if (kind == u"gem") {
        out = gemField(record, "source").replace(QLatin1Char('_'), QLatin1Char(' ')).trimmed();
    } else {
        out = gemField(record, "label").trimmed();
        if (out.isEmpty()) out = bookmarkTitle(record, ko).trimmed();
    }
    if (out.isEmpty()) {
        out = text(ko);
        // The pair is replaced before the single characters, so one "\r\n" becomes one space and
        // not two.
        out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        out.replace(QLatin1Char('\n'), QLatin1Char(' '));
        out.replace(QLatin1Char('\r'), QLatin1Char(' '));
        out = out.trimmed();
    }
    // The ellipsis comes on top of the limit, so a cut text has 23 characters.
    if (out.size() > kShortLimit) out = out.left(kShortLimit) + QChar(0x2026);
    return out;
}

QString LinkedItem::full(bool ko) const {
    QString head;
    if (kind == u"gem") {
        head = gemField(record, "source").replace(QLatin1Char('_'), QLatin1Char(' '));
    } else {
        head = bookmarkTitle(record, ko);
        const QString num = gemField(record, "num");
        if (!num.isEmpty()) head += QStringLiteral(" \u00A7") + num;
    }
    return head + QStringLiteral("\n\n") + text(ko);
}

// The record is copied into the called coroutine, so this item may be destroyed before the task
// finishes.
QCoro::Task<bool> LinkedItem::open() const {
    if (kind == u"gem") return openGemInBook(record);
    return openBookmarkInBook(record);
}

// Gems come before bookmarks, and linkedItemsOf keeps that order.
QList<LinkedItem> allLinkable() {
    QList<LinkedItem> out;
    for (const auto& g : gemLibrary().items())
        out.append({QStringLiteral("gem:") + gemField(g, "id"), QStringLiteral("gem"), g});
    for (const auto& b : bookmarkLibrary().items())
        out.append({QStringLiteral("bm:") + gemField(b, "id"), QStringLiteral("bm"), b});
    return out;
}

QList<LinkedItem> linkedItemsOf(const QString& key, const std::function<QStringList(const QString&)>& tagsOf) {
    if (!tagsOf) return {};
    const QStringList own = tagsOf(key);
    // Without tags of its own nothing can be shared, so the libraries are not read at all.
    if (own.isEmpty()) return {};
    const QSet<QString> topics(own.begin(), own.end());
    QList<LinkedItem> out;
    for (const LinkedItem& item : allLinkable()) {
        if (item.key == key) continue;
        for (const QString& t : tagsOf(item.key))
            if (topics.contains(t)) {
                out << item;
                // One shared tag is enough; going on would list the item once for each further
                // match.
                break;
            }
    }
    return out;
}

} // namespace zelvora
