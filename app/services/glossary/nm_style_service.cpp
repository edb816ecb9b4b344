/*
 * Cuts displayed text into plain and name runs whose pieces joined again give the text. Control
 * enters at styledRuns, which queues a load through startLater and then matches with the names
 * known at that moment. The load fills _nameSet and _enLowerOf, and a rise of _version tells index
 * and enIndex to rebuild their lookup tables. Text holding a Hangul syllable takes the Korean
 * matcher, and other text with Latin letters goes to enSpansFor. The shared state has no lock, so
 * calls and queued loads belong on one thread.
 */
#include "services/glossary/nm_style_service.h"

#include "platform/preferences.h"
#include "services/glossary/glossary_lines.h"
#include "services/settings/app_settings.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/iso_time.h"
#include "util/js_text.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace zelvora {

namespace {
// The bounds span the precomposed syllables, so single jamo letters do not count as Hangul here.
bool nmIsHangulSyl(QChar c) { return c.unicode() >= 0xAC00 && c.unicode() <= 0xD7A3; }
bool nmIsAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}
bool nmHasHangul(const QString& s) { return std::any_of(s.begin(), s.end(), nmIsHangulSyl); }
bool nmHasLatin(const QString& s) { return std::any_of(s.begin(), s.end(), nmIsAsciiLetter); }

// The matchers take the first hit in a group, so this order makes a five-unit name win over a
// three-unit name that begins it.
void nmSortLongestFirst(NmStyleService::Index& index) {
    for (QStringList& group : index)
        std::stable_sort(group.begin(), group.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

// The length of a run of syllables joined by hyphens ("[가-힣]+(?:-[가-힣]+)+") at `pos`, or 0.
qsizetype nmKoChunkAt(const QString& text, qsizetype pos) {
    qsizetype i = pos;
    const qsizetype n = text.size();
    while (i < n && nmIsHangulSyl(text.at(i)))
        ++i;
    // No syllable stands at `pos`, so a leading hyphen never starts a chunk.
    if (i == pos) return 0;
    // Stays 0 until a hyphen with a syllable behind it is passed, which is how an unhyphenated
    // word gives 0. A trailing hyphen is left out: "가-나다-" gives 4.
    qsizetype end = 0;
    while (i + 1 < n && text.at(i) == QLatin1Char('-') && nmIsHangulSyl(text.at(i + 1))) {
        i += 1;
        while (i < n && nmIsHangulSyl(text.at(i)))
            ++i;
        end = i;
    }
    return end == 0 ? 0 : end - pos;
}

// Up to two particles come off a hyphenated name, each shorter than its last part.
QString nmStripParticles(QString chunk) {
    // The second round handles stacked particles: "가-나다까지는" loses "는" in the first round and "까지"
    // in the second, leaving "가-나다".
    for (int round = 0; round < 2; ++round) {
        // Counts the units after the last hyphen. A particle must be shorter than this, so the
        // part keeps at least one syllable: "가-은" stays whole although "은" is a particle.
        const qsizetype lastPart = chunk.size() - chunk.lastIndexOf(QLatin1Char('-')) - 1;
        bool cut = false;
        for (const QString& p : NmStyleService::particles()) {
            if (chunk.endsWith(p) && p.size() < lastPart) {
                chunk.chop(p.size());
                cut = true;
                break;
            }
        }
        if (!cut) break;
    }
    return chunk;
}

// Dropping empty pieces lets callers append the gap before a name without testing it, for example
// when a name opens the text.
void nmAppendRun(QList<NmRun>& runs, QStringView text, NmRunKind kind) {
    if (!text.isEmpty()) runs.append(NmRun{text.toString(), kind});
}
} // namespace

NmStyleService& NmStyleService::instance() {
    static NmStyleService service;
    return service;
}

// Construction goes through _reset, so the starting values live in one place. It also sets the
// process-wide switch, scope and version, overwriting values stored in them before the first
// instance() call.
NmStyleService::NmStyleService() { _reset(); }

void NmStyleService::_reset() {
    _nameSet.clear();
    _enLowerOf.clear();
    _loaded = false;
    _loadQueued = false;
    _version = 0;
    _index.clear();
    // Differs from the fresh _version of 0, so the first index() call builds the table even before
    // a load.
    _indexVersion = -1;
    _enIndexCache.clear();
    _enIndexVersion = -1;
    _glossaryLoaded = false;
    _glossaryAttempts = 0;
    _lastAttemptMs = 0;
    nmStyleOn() = true;
    nmStyleScope() = QStringLiteral("final");
    nmStyleVersion() = 0;
    clock = [] { return nowMs(); };
    // Without an application object the work runs inside the call, so styledRuns already sees the
    // loaded names when it goes on. With one, it runs from the event loop after the caller has
    // returned.
    startLater = [](std::function<void()> work) {
        // Between frames: the call that asked styles with what is loaded so far.
        if (auto* app = QCoreApplication::instance())
            QTimer::singleShot(0, app, std::move(work));
        else
            work();
    };
}

bool& NmStyleService::nmStyleOn() {
    static bool on = true;
    return on;
}

QString& NmStyleService::nmStyleScope() {
    static QString scope = QStringLiteral("final");
    return scope;
}

// Rises together with the service's own _version whenever a load may have changed the names.
int& NmStyleService::nmStyleVersion() {
    static int version = 0;
    return version;
}

// styledRuns takes the first entry that fits. None of these begins another, so their order is free
// now; an entry that extends another would have to stand before it.
const QStringList& NmStyleService::builtinNames() {
    static const QStringList names = {QStringLiteral("오케브"), QStringLiteral("솔바르"), QStringLiteral("메로넬"),
                                      QStringLiteral("단노르"), QStringLiteral("단 노르"),
                                      QStringLiteral("타비르"), QStringLiteral("지존하신")};
    return names;
}

// Compared with whole names, not parts of them. Glossary loading skips these words, and styledRuns
// tests again because the user's own list is stored without this check.
const QStringList& NmStyleService::excludedWords() {
    static const QStringList words = {
        QStringLiteral("콘스탄티노플"), QStringLiteral("아드리아노플"), QStringLiteral("처형"),
        QStringLiteral("마음"),         QStringLiteral("페르시아"),     QStringLiteral("이란"),
        QStringLiteral("순교"),         QStringLiteral("신앙"),         QStringLiteral("사랑"),
        QStringLiteral("진리"),         QStringLiteral("전능"),         QStringLiteral("평화"),
        QStringLiteral("너그러움"),     QStringLiteral("영원한"),       QStringLiteral("성직자"),
        QStringLiteral("구원"),         QStringLiteral("감사"),         QStringLiteral("작별")};
    return words;
}

const QStringList& NmStyleService::particles() {
    static const QStringList list = [] {
        QStringList out;
        // Longer particles stand first because nmStripParticles stops at the first fitting ending:
        // "에서는" has to be tried before "는", or a round would take off just the last syllable.
        for (const char* p : {"께서는", "으로써", "으로서", "이라는", "에게서", "에게는", "에서는", "으로는", "조차도",
                              "까지도", "에서도", "에게도", "부터는", "라는",   "에서",   "에게",   "께서",   "으로",
                              "까지",   "부터",   "처럼",   "조차",   "마저",   "밖에",   "에는",   "에도",   "만이",
                              "와는",   "과는",   "와의",   "과의",   "은",     "는",     "이",     "가",     "을",
                              "를",     "의",     "와",     "과",     "도",     "만",     "에",     "로",     "께"})
            out << QString::fromUtf8(p);
        return out;
    }();
    return list;
}

// Sets `added` to true for a new name but never back to false, so a caller that wants to know must
// pass in false.
void NmStyleService::_addName(const QString& name, bool& added) {
    if (_nameSet.contains(name)) return;
    _nameSet.insert(name);
    added = true;
}

void NmStyleService::ensureLoaded() {
    if (_loaded) return;
    // Set before the reading starts, so the settings and the user's names are read once, even if a
    // read throws. Later retries concern the glossary names alone.
    _loaded = true;
    // The stored settings and the synced list have separate try blocks, so a failure in one still
    // leaves the names of the other.
    try {
        Preferences& prefs = Preferences::instance();
        nmStyleOn() = prefs.getBool(QStringLiteral("sv959_nm_style_on")).value_or(true);
        nmStyleScope() = prefs.getString(QStringLiteral("sv960_nm_scope")).value_or(QStringLiteral("final"));
        bool ignored = false;
        for (const QString& n : prefs.getStringList(QStringLiteral("sv956_nm_names")).value_or(QStringList())) {
            const QString t = jsTrimmed(n);
            if (!t.isEmpty()) _addName(t, ignored);
        }
    } catch (...) {
    }
    try {
        const auto synced = ListDbSyncService::instance().get(QStringLiteral("sv956_nm_names"));
        if (synced && !synced->isEmpty()) {
            bool ignored = false;
            // The synced list is one text with U+0001 between its names. Names already taken from
            // the preferences are dropped by _addName.
            for (const QString& n : synced->split(QChar(0x0001))) {
                const QString t = jsTrimmed(n);
                if (!t.isEmpty()) _addName(t, ignored);
            }
        }
    } catch (...) {
    }
    loadGlossaryNames();
    // Raised here regardless of the glossary result, because loadGlossaryNames raises it only for
    // names it added itself. Without this step the user's names could miss the index.
    ++_version;
    ++nmStyleVersion();
}

QStringList NmStyleService::translitGlossaries() {
    const AppSettings& s = appSettings();
    const QString main = QStringLiteral("타비르 음차 규칙");
    // A blank main glossary counts as absent and leads to the search by name below.
    if (!isJsBlank(s.domainGlossaryContent(main))) return {main};
    QStringList chosen;
    for (const QString& name : s.domainGlossaryNames())
        if (name.contains(QStringLiteral("음차")) || name.toLower().contains(QLatin1String("translit"))) chosen << name;
    return chosen;
}

void NmStyleService::loadGlossaryNames() {
    // Runs end after one that added a name, or after kMaxGlossaryRuns attempts, so a user without
    // such a glossary does not cause endless reloading.
    if (_glossaryLoaded || _glossaryAttempts >= kMaxGlossaryRuns) return;
    ++_glossaryAttempts;
    int counted = 0;
    try {
        const AppSettings& s = appSettings();
        for (const QString& glossary : translitGlossaries()) {
            for (const QString& line : GlossaryLines::split(s.domainGlossaryContent(glossary))) {
                const qsizetype eq = line.indexOf(QLatin1Char('='));
                // Skips lines without "=" and lines that begin with it, since there is no source
                // term to read.
                if (eq <= 0) continue;
                const QString name = jsTrimmed(line.mid(eq + 1));
                if (name.size() < 2 || !nmHasHangul(name) || excludedWords().contains(name)) continue;
                const QString source = jsTrimmed(line.left(eq));
                // The source must look like a proper name: a capital A to Z in front, a character
                // beyond ASCII, or a hyphen. "Meronel=메로넬" passes by its capital, while an
                // all-lower-case ASCII word without a hyphen is skipped.
                const bool upper = !source.isEmpty() && source.at(0) >= QLatin1Char('A') && source.at(0) <= QLatin1Char('Z');
                const bool wide = std::any_of(source.begin(), source.end(), [](QChar c) { return c.unicode() > 0x7F; });
                if (!upper && !wide && !source.contains(QLatin1Char('-'))) continue;
                // Two-unit names without a hyphen are left out: "Akká=악카" is skipped, "Tihrán=테헤란"
                // is taken.
                if (name.size() == 2 && !name.contains(QLatin1Char('-'))) continue;
                bool added = false;
                _addName(name, added);
                if (added) ++counted;
                // Also done for a name that was already known, so a name from the user's list
                // still gets its English forms. Repeats may pile up here; enIndex removes them.
                _enLowerOf[name].append(source.toLower());
            }
        }
    } catch (...) {
    }
    // The built-in names are added after the glossary loop and outside `counted`, so they are
    // present after any run yet cannot make an empty run look like a success.
    bool ignored = false;
    for (const QString& n : builtinNames())
        _addName(n, ignored);
    if (counted > 0) {
        _glossaryLoaded = true;
        ++_version;
        ++nmStyleVersion();
    }
}

// The returned reference points at the member table, whose contents change at the next rebuild
// after _version has moved.
const NmStyleService::Index& NmStyleService::index() {
    if (_indexVersion == _version) return _index;
    _index.clear();
    for (const QString& n : _nameSet)
        if (!n.isEmpty()) _index[n.at(0)].append(n);
    nmSortLongestFirst(_index);
    _indexVersion = _version;
    return _index;
}

const NmStyleService::Index& NmStyleService::enIndex() {
    if (_enIndexVersion == _version) return _enIndexCache;
    _enIndexCache.clear();
    QSet<QString> seen;
    for (const QStringList& forms : _enLowerOf) {
        for (const QString& f : forms) {
            const QString t = jsTrimmed(f);
            // Forms under three units are left out, as they would hit too many ordinary words. A
            // form shared by several names is indexed once.
            if (t.size() < 3 || seen.contains(t)) continue;
            seen.insert(t);
            _enIndexCache[t.at(0)].append(t);
        }
    }
    nmSortLongestFirst(_enIndexCache);
    _enIndexVersion = _version;
    return _enIndexCache;
}

QList<NmRun> NmStyleService::enSpansFor(const QString& text) {
    const Index& idx = enIndex();
    if (idx.isEmpty()) return {NmRun{text, NmRunKind::plain}};
    const QString lower = text.toLower();
    QList<NmRun> runs;
    qsizetype plainFrom = 0, pos = 0;
    const qsizetype n = text.size();
    // A lower-case copy of the same length keeps positions shared with the text as written.
    const bool samePositions = lower.size() == n;
    // When lower-casing changed the length, the loop is skipped and the whole text comes back as
    // one plain run, since offsets found in `lower` would cut `text` at wrong places.
    while (samePositions && pos < n) {
        // A name may start at the beginning or after an ASCII character that is no letter.
        // Characters above 0x7F count as word parts, so accented letters do not open a boundary.
        const bool mayStart = pos == 0 || !(nmIsAsciiLetter(lower.at(pos - 1)) || lower.at(pos - 1).unicode() > 0x7F);
        qsizetype len = 0;
        if (mayStart) {
            const auto group = idx.constFind(lower.at(pos));
            if (group != idx.constEnd()) {
                for (const QString& form : *group) {
                    if (!QStringView(lower).mid(pos).startsWith(form)) continue;
                    const qsizetype end = pos + form.size();
                    // The same rule closes the name: "meronel" fits in "Meronel's" but not in
                    // "Meronels". If a long form fails here, the loop goes on to shorter ones.
                    if (end == n || (lower.at(end).unicode() < 0x80 && !nmIsAsciiLetter(lower.at(end)))) {
                        len = form.size();
                        break;
                    }
                }
            }
        }
        if (len == 0) {
            ++pos;
            continue;
        }
        // The match was found in the lower-case copy, but both runs are cut from `text`, so the
        // original capitals survive.
        nmAppendRun(runs, QStringView(text).mid(plainFrom, pos - plainFrom), NmRunKind::plain);
        nmAppendRun(runs, QStringView(text).mid(pos, len), NmRunKind::englishName);
        pos += len;
        plainFrom = pos;
    }
    if (runs.isEmpty()) return {NmRun{text, NmRunKind::plain}};
    nmAppendRun(runs, QStringView(text).mid(plainFrom), NmRunKind::plain);
    return runs;
}

QList<NmRun> NmStyleService::styledRuns(const QString& text) {
    if (!_loaded) {
        // A chapter styles many runs before the loop turns: one load is enough.
        if (!_loadQueued) {
            // The load does not clear this flag; after it, _loaded sends calls to the retry branch
            // instead.
            _loadQueued = true;
            startLater([this] { ensureLoaded(); });
        }
    } else if (!_glossaryLoaded && clock() - _lastAttemptMs > kRetryMs) {
        // Stamped before the work starts, so calls that follow at once do not queue it again.
        // After an attempt at 10000, calls up to 12000 start nothing and one at 12001 does.
        _lastAttemptMs = clock();
        startLater([this] { loadGlossaryNames(); });
    }
    // Tested after the load was queued, because that load is what reads the stored switch.
    if (!nmStyleOn() || text.isEmpty()) return {NmRun{text, NmRunKind::plain}};
    // One Hangul syllable anywhere sends the whole text down the Korean path, where the English
    // forms are not looked up.
    if (!nmHasHangul(text)) {
        if (nmHasLatin(text)) return enSpansFor(text);
        return {NmRun{text, NmRunKind::plain}};
    }
    const Index& idx = index();
    const QStringList& builtins = builtinNames();
    QList<NmRun> runs;
    qsizetype plainFrom = 0, pos = 0;
    const qsizetype n = text.size();
    while (pos < n) {
        // Names start only where no syllable stands before them, so the inside of a word is
        // skipped. It also passes over particles after a match: "솔바르는" gives the name "솔바르" and a
        // plain "는".
        if (pos > 0 && nmIsHangulSyl(text.at(pos - 1))) {
            ++pos;
            continue;
        }
        const QStringView rest = QStringView(text).mid(pos);
        QString found;
        for (const QString& b : builtins)
            if (rest.startsWith(b)) {
                found = b;
                break;
            }
        if (found.isEmpty()) {
            // The table is keyed by first character, so only names that can begin here are
            // compared.
            const auto group = idx.constFind(text.at(pos));
            if (group != idx.constEnd())
                for (const QString& name : *group)
                    if (rest.startsWith(name)) {
                        found = name;
                        break;
                    }
        }
        if (found.isEmpty()) {
            // The last resort marks hyphenated Korean words that no list holds, after their
            // particles are taken off.
            if (const qsizetype len = nmKoChunkAt(text, pos)) {
                const QString chunk = nmStripParticles(text.mid(pos, len));
                if (chunk.size() >= 3) found = chunk;
            }
        }
        // An excluded word moves one position on; the syllable test at the loop's head then skips
        // the rest of it.
        if (found.isEmpty() || excludedWords().contains(found)) {
            ++pos;
            continue;
        }
        nmAppendRun(runs, QStringView(text).mid(plainFrom, pos - plainFrom), NmRunKind::plain);
        nmAppendRun(runs, QStringView(text).mid(pos, found.size()),
                  builtins.contains(found) ? NmRunKind::builtinName : NmRunKind::name);
        // `found` is always a prefix of the text at `pos`, so its length is exactly what the match
        // used up.
        pos += found.size();
        plainFrom = pos;
    }
    if (runs.isEmpty()) return {NmRun{text, NmRunKind::plain}};
    nmAppendRun(runs, QStringView(text).mid(plainFrom), NmRunKind::plain);
    return runs;
}

// Any exception gives the whole text as one plain run, so a failure costs the marking and not the
// text.
QList<NmRun> nmStyledSpans(const QString& text) {
    try {
        return NmStyleService::instance().styledRuns(text);
    } catch (...) {
        return {NmRun{text, NmRunKind::plain}};
    }
}

} // namespace zelvora
