/*
 * Looks up English terms in the glossary files and judges Korean renderings against them. check
 * first lets _ensure reload the shared memo if the glossary revision or the UI language has
 * changed, then finds the entry by the key that norm makes and compares renderings through _vnorm.
 * Answers are kept per English and Korean pair until the next reload. The memo has no lock, so
 * calls belong on one thread. Separately, ensureLex lets concurrent callers share one start of the
 * lexicon database, whose files lexFilesFor filters by glossary.
 */
#include "services/research/cards/sr_gloss.h"

#include "services/glossary/qa_check_service.h"
#include "services/settings/app_settings.h"
#include "services/settings/l10n_service.h"

#include <QCoro/QCoroSignal>

namespace zelvora {

namespace {

const QString kGlossary = QStringLiteral("glossary");
const QString kProper = QStringLiteral("proper");

// Spaces, hyphens, the underscore and the en dash are one kind of word break to norm, so "Beth-El"
// and "Beth El" share a key. A tab is not among them.
bool isSeparator(char32_t c) {
    return c == 0x20 || c == 0x2D || c == 0x5F || c == 0xA0 || c == 0x2010 || c == 0x2011 || c == 0x2013;
}

// Apostrophes, similar marks and combining accents vanish without leaving a break: "Ba'al" and
// "Baal" get the same key.
bool isDropped(char32_t c) {
    return c == 0x27 || c == 0x60 || c == 0xB4 || c == 0x2BB || c == 0x2BC || c == 0x2BE || c == 0x2BF ||
           (c >= 0x300 && c <= 0x36F) || c == 0x2018 || c == 0x2019 || c == 0x201B;
}

// The characters a JavaScript "\s" matches.
bool isJsSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

void appendCodePoint(QString& out, char32_t c) {
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(static_cast<char16_t>(c)));
    }
}

// A valid surrogate pair reaches f as one code point; a lone surrogate is passed on as it is.
template <typename F>
void forEachCodePoint(const QString& text, F&& f) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            f(QChar::surrogateToUcs4(c, text.at(i + 1)));
            ++i;
        } else {
            f(char32_t(c.unicode()));
        }
    }
}

} // namespace

QString srGlossStateText(SrGlossState state) {
    switch (state) {
    case SrGlossState::ok: return QStringLiteral("SrGlossState.ok");
    case SrGlossState::mismatch: return QStringLiteral("SrGlossState.mismatch");
    case SrGlossState::missing: return QStringLiteral("SrGlossState.missing");
    case SrGlossState::noGlossary: break;
    }
    // Also the text for a value outside the enumeration.
    return QStringLiteral("SrGlossState.noGlossary");
}

SrGloss::Memo& SrGloss::_state() {
    static Memo memo;
    return memo;
}

SrLexStart& SrGloss::_lexStart() {
    static SrLexStart start;
    return start;
}

// Maps accented letters of either case to one plain lower-case letter, so ß becomes "s", not "ss".
// Built once, on first use.
const QHash<char32_t, char32_t>& SrGloss::_fold() {
    static const QHash<char32_t, char32_t> table = [] {
        const std::pair<char, const char*> rows[] = {
            {'a', "áàâäãåāăąÁÀÂÄÃÅĀĂĄ"}, {'c', "çćčÇĆČ"},       {'d', "ďđḍðĎĐḌ"},
            {'e', "éèêëēĕėęěÉÈÊËĒĔĖĘĚ"}, {'g', "ğģḡĞĢḠ"},       {'h', "ḥḫḤḪ"},
            {'i', "íìîïīĭįıÍÌÎÏĪĬĮİ"},   {'k', "ķḳĶḲ"},         {'l', "ĺļľłḷĹĻĽŁḶ"},
            {'n', "ñńņňÑŃŅŇ"},           {'o', "óòôöõøōŏőÓÒÔÖÕØŌŎŐ"}, {'r', "ŕřŔŘ"},
            {'s', "śşšșṣßŚŞŠȘṢ"},        {'t', "ţťțṭþŢŤȚṬ"},    {'u', "úùûüūŭůűųÚÙÛÜŪŬŮŰŲ"},
            {'y', "ýÿÝŸ"},               {'z', "źżžẓẕŹŻŽẒẔ"},
        };
        QHash<char32_t, char32_t> out;
        for (const auto& row : rows) {
            const char32_t plain = char32_t(row.first);
            forEachCodePoint(QString::fromUtf8(row.second), [&](char32_t c) { out.insert(c, plain); });
        }
        return out;
    }();
    return table;
}

// Makes the lookup key for glossary terms and queries alike; a change here shifts which spellings
// meet. "--Beth - Él-" becomes "beth el".
QString SrGloss::norm(const QString& text) {
    const auto& fold = _fold();
    QString out;
    out.reserve(text.size());
    bool pending = false;
    forEachCodePoint(text.trimmed(), [&](char32_t c) {
        if (isSeparator(c)) {
            pending = true;
            return;
        }
        if (isDropped(c)) return;
        // A break is written only when a kept character follows, which folds runs into one space
        // and drops breaks at either end.
        if (pending && !out.isEmpty()) out.append(QLatin1Char(' '));
        const auto it = fold.constFind(c);
        appendCodePoint(out, it != fold.constEnd() ? *it : QChar::toLower(c));
        pending = false;
    });
    return out.toLower();
}

// Removes whitespace inside the text too, so 모세 오경 agrees with 모세오경; other differences still
// count.
QString SrGloss::_vnorm(const QString& text) {
    QString out;
    out.reserve(text.size());
    forEachCodePoint(text, [&](char32_t c) {
        if (!isJsSpace(c)) appendCodePoint(out, c);
    });
    return out.trimmed();
}

QStringList SrGloss::namesFor(const QString& kind) {
    const QStringList present = appSettings().domainGlossaryNames();
    QStringList out;
    // The result follows the order of ruleNames, not that of the settings, and _ensure relies on
    // it when entries share a key.
    for (const QString& name : QaCheckService::ruleNames(kind))
        if (present.contains(name)) out << name;
    return out;
}

void SrGloss::_ensure() {
    Memo& s = _state();
    // Compared in parts: the grid checks every visible term on each redraw.
    const QString lang = L10nService::instance().uiLanguage();
    const int revision = appSettings().glossaryRevision();
    // The language is part of the test because check judges renderings only under a Korean UI, so
    // remembered answers go stale when it changes.
    if (s.loaded && revision == s.loadedRevision && lang == s.loadedLang) return;
    s.loaded = true;
    s.loadedLang = lang;
    s.loadedRevision = revision;
    // The index holds positions in the map, so the two must be cleared together.
    s.index.clear();
    s.map.clear();
    s.memo.clear();
    QStringList have;
    for (const QString& kind : {kGlossary, kProper}) {
        const QStringList names = namesFor(kind);
        if (names.isEmpty()) continue;
        // A kind counts as present once it has a glossary name, even if no line in it is usable;
        // check then answers missing rather than noGlossary.
        have << kind;
        for (const QString& name : names) {
            const QStringList lines = appSettings().domainGlossaryContent(name).split(QLatin1Char('\n'));
            for (const QString& raw : lines) {
                const QString line = raw.trimmed();
                if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1String("//")))
                    continue;
                // Splits at the first "=", so later ones belong to the renderings. Lines without
                // "=" or starting with it are skipped, and "Moses = 모세, , 모쉐" yields two
                // renderings.
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                if (eq <= 0) continue;
                const QString term = line.left(eq).trimmed();
                QStringList values;
                for (const QString& piece : line.mid(eq + 1).split(QLatin1Char(','))) {
                    const QString v = piece.trimmed();
                    if (!v.isEmpty()) values << v;
                }
                if (term.isEmpty() || values.isEmpty()) continue;
                const QString k = norm(term);
                if (k.isEmpty()) continue;
                SrGlossHit hit{kind, name, term, values, line};
                const auto at = s.index.constFind(k);
                // For one key the first entry stays, except that a later "proper" entry replaces
                // an earlier "proper" one in place. As "glossary" is loaded first, its entry wins
                // over a "proper" one with the same key.
                if (at == s.index.constEnd()) {
                    s.index.insert(k, s.map.size());
                    s.map.append({k, std::move(hit)});
                } else if (kind == kProper && s.map[*at].second.kind == kProper) {
                    s.map[*at].second = std::move(hit);
                }
            }
        }
    }
    s.have = have;
}

SrGlossResult SrGloss::check(const QString& en, const QString& ko) {
    static const SrGlossResult missing{SrGlossState::missing, std::nullopt};
    static const SrGlossResult none{SrGlossState::noGlossary, std::nullopt};
    _ensure();
    Memo& s = _state();
    const QPair<QString, QString> key(en, ko);
    // The memo is keyed by the strings exactly as passed in; spellings that differ only in case
    // are stored apart although norm unites them.
    if (const auto it = s.memo.constFind(key); it != s.memo.constEnd()) return *it;
    SrGlossResult result;
    if (s.have.isEmpty()) {
        result = none;
    } else if (const auto at = s.index.constFind(norm(en)); at == s.index.constEnd()) {
        result = missing;
    } else {
        const SrGlossHit& hit = s.map.at(*at).second;
        result = {SrGlossState::ok, hit};
        // Under another UI language, or with a blank rendering, a found term stays ok. Otherwise
        // matching one of the entry's renderings is enough.
        if (L10nService::instance().uiLanguage() == QLatin1String("ko") && !ko.trimmed().isEmpty()) {
            const QString want = _vnorm(ko);
            const bool agrees = std::any_of(hit.values.begin(), hit.values.end(),
                                            [&](const QString& v) { return _vnorm(v) == want; });
            if (!agrees) result.state = SrGlossState::mismatch;
        }
    }
    s.memo.insert(key, result);
    return result;
}

QStringList SrGloss::kinds() {
    _ensure();
    return _state().have;
}

QString SrGloss::defaultKind(const QString& en) {
    bool proper = false;
    // A non-ASCII character or an apostrophe suggests a name: "Ba'al" proposes "proper",
    // "covenant" proposes "glossary".
    forEachCodePoint(en, [&](char32_t c) { proper = proper || c > 127 || c == 0x27 || c == 0x2019; });
    const QString proposed = proper ? kProper : kGlossary;
    const QStringList loaded = kinds();
    // Falls back to a loaded kind when the proposed one has no glossary; with none loaded the
    // proposal stands.
    if (!loaded.isEmpty() && !loaded.contains(proposed)) return loaded.first();
    return proposed;
}

QSet<QString> SrGloss::allValues() {
    _ensure();
    QSet<QString> out;
    // Takes the alternatives as well as the first rendering, but only from entries that won their
    // key in _ensure.
    for (const auto& [key, hit] : std::as_const(_state().map))
        for (const QString& v : hit.values) {
            const QString t = v.trimmed();
            if (!t.isEmpty()) out.insert(t);
        }
    return out;
}

QCoro::Task<> SrGloss::ensureLex() {
    if (LexiconDb::instance().dirPath()) co_return;
    SrLexStart& start = _lexStart();
    // The one start-up: a hub whose folder it could not set is not started again.
    if (start.finished) co_return;
    // A caller arriving during the start waits for its signal instead of calling init a second
    // time.
    if (start.running) {
        co_await qCoro(&start, &SrLexStart::done);
        co_return;
    }
    start.running = true;
    co_await LexiconDb::instance().init();
    // Set before the signal, so a waiter that wakes up already sees the start as finished.
    start.finished = true;
    Q_EMIT start.done();
}

QCoro::Task<> SrGloss::forgetLexStartForTests() {
    SrLexStart& start = _lexStart();
    // Waits out a running start first; otherwise it would set finished again after the reset.
    if (start.running && !start.finished) co_await qCoro(&start, &SrLexStart::done);
    start.running = false;
    start.finished = false;
}

std::optional<QList<LexFile>> SrGloss::lexFilesFor(const QString& name) {
    const LexiconDb& db = LexiconDb::instance();
    // No value means that no folder is set; an empty list means that no file there serves this
    // glossary.
    if (!db.dirPath()) return std::nullopt;
    QList<LexFile> out;
    for (const LexFile& f : db.files())
        if (f.glossaries.contains(name)) out << f;
    return out;
}

} // namespace zelvora
