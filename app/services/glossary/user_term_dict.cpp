/*
 * Keeps the user's term dictionaries and rewrite lists as JSON texts, one key per language and
 * list, and parses pasted or CSV term lists into the same entries. Loading and saving go through
 * _dictGet and _dictPut, which prefer the synced list store and use the local preferences while
 * that store cannot take a value. A registry per language names the user's own dictionaries; the
 * built-in ones are added in code and never written to it. Loaders treat missing, malformed or
 * unreadable data as nothing stored, and skip single rows that lack a key field.
 */
#include "services/glossary/user_term_dict.h"

#include "platform/preferences.h"
#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/iso_time.h"

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

struct Builtin {
    const char* id;
    const char* ko;
    const char* en;
};

const Builtin kBuiltins[] = {
    {"default", "사용자 용어 사전", "User term dictionary"},
    {"josa", "조사 변경 사전", "Particle change dictionary"},
    {"auto", "자동 등록", "Auto-registered"},
};

// Trims like the stored texts were trimmed when written: white space and the byte-order mark.
QString trimBlank(const QString& s) {
    qsizetype b = 0, e = s.size();
    auto blank = [](QChar c) { return c.isSpace() || c == QChar(0xFEFF); };
    while (b < e && blank(s.at(b)))
        ++b;
    while (e > b && blank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// A member as text; a missing or null member is the empty text, other kinds their text form.
QList<UserTermDict> builtins() {
    QList<UserTermDict> out;
    // Labels are looked up at each call, so they follow the current UI language.
    for (const Builtin& b : kBuiltins) {
        const QString id = QString::fromLatin1(b.id);
        out << UserTermDict{id, builtinTermDictLabel(id)};
    }
    return out;
}

// Replaces the whole registry of a language, so callers must pass the full list, not just the
// change. Built-ins are left out because listUserTermDicts puts them in front again when it reads.
void saveUserTermReg(const QString& lang, const QList<UserTermDict>& dicts) {
    Json list = Json::array();
    for (const UserTermDict& d : dicts) {
        if (isBuiltinTermDict(d.id)) continue;
        list.push_back(Json{{"id", JsonText::str(d.id)}, {"name", JsonText::str(d.name)}});
    }
    _dictPut(Preferences::instance(), _userTermRegKey(lang), JsonText::dump(list));
}
} // namespace

QString _userTermRegKey(const QString& lang) {
    return QStringLiteral("userterm_dicts_v1_") + lang;
}

// The default dictionary has no suffix: for "ko" its key is "userterm_entries_v1_ko", while "josa"
// is kept under "userterm_entries_v1_ko__josa". Changing either form would cut users off from
// their stored lists.
QString _userTermKeyForId(const QString& lang, const QString& id) {
    if (id == QLatin1String("default")) return QStringLiteral("userterm_entries_v1_") + lang;
    return QStringLiteral("userterm_entries_v1_") + lang + QStringLiteral("__") + id;
}

// Reads the synced store first and falls back to the preferences if it throws, has no value or has
// an empty one. A value found only in the preferences is moved over on the way, so a read can also
// write.
std::optional<QString> _dictGet(Preferences& prefs, const QString& key) {
    std::optional<QString> synced;
    try {
        synced = ListDbSyncService::instance().get(key);
    } catch (...) {
        synced.reset();
    }
    if (synced && !synced->isEmpty()) return synced;

    std::optional<QString> local;
    try {
        local = prefs.getString(key);
    } catch (...) {
        local.reset();
    }
    // With nothing local either, the synced answer is passed on as it was, so callers must expect
    // both an absent value and an empty text.
    if (!local || local->isEmpty()) return synced;

    // The preferences copy goes only once the synced store really holds the value; while no
    // workspace is bound the store drops writes, and the value must not be lost with it.
    try {
        auto& store = ListDbSyncService::instance();
        if (store.isReady()) {
            store.put(key, *local);
            if (store.get(key) == local) prefs.remove(key);
        }
    } catch (...) {
    }
    return local;
}

// Writes to the synced store and reads the value back, since a put that returns normally does not
// prove the value was kept. Only an equal read-back removes the preferences copy; in all other
// cases the text goes to the preferences, from where _dictGet can move it later. Errors do not
// reach the caller.
void _dictPut(Preferences& prefs, const QString& key, const QString& text) {
    bool stored = false;
    try {
        auto& store = ListDbSyncService::instance();
        if (store.isReady()) {
            store.put(key, text);
            stored = store.get(key) == text;
        }
    } catch (...) {
        stored = false;
    }
    try {
        if (stored)
            prefs.remove(key);
        else
            prefs.setString(key, text); // kept here until a workspace's store can take it
    } catch (...) {
    }
}

// Korean uses the bare key and other languages add their code, as in "rewrite_user_entries_v1_en".
QString _userRewriteKeyFor(const QString& lang) {
    if (lang == QLatin1String("ko")) return QStringLiteral("rewrite_user_entries_v1");
    return QStringLiteral("rewrite_user_entries_v1_") + lang;
}

bool isBuiltinTermDict(const QString& id) {
    for (const Builtin& b : kBuiltins)
        if (id == QLatin1String(b.id)) return true;
    return false;
}

// An empty result tells callers that the id is not built in; builtinTermDictLabel then shows the
// id itself. Korean labels come straight from the table, and for other UI languages the English
// text goes through the localisation service.
std::optional<QString> builtinTermDictLabelOrNull(const QString& id) {
    for (const Builtin& b : kBuiltins) {
        if (id != QLatin1String(b.id)) continue;
        auto& l10n = L10nService::instance();
        if (l10n.uiLanguage() == QLatin1String("ko")) return QString::fromUtf8(b.ko);
        return l10n.tE(QString::fromUtf8(b.en));
    }
    return std::nullopt;
}

QString builtinTermDictLabel(const QString& id) {
    return builtinTermDictLabelOrNull(id).value_or(id);
}

// The built-ins come first and are returned even if the registry is absent, is not an array or
// fails to parse. A stored dictionary without an id is skipped, since its entries could not be
// addressed.
QList<UserTermDict> listUserTermDicts(const QString& lang) {
    QList<UserTermDict> own;
    try {
        const auto text = _dictGet(Preferences::instance(), _userTermRegKey(lang));
        if (!text || text->isEmpty()) return builtins();
        const Json root = JsonText::parse(*text);
        if (!root.is_array()) return builtins();
        for (const Json& item : root) {
            if (!item.is_object()) continue;
            const QString id = JsonText::field(item, "id");
            if (id.isEmpty()) continue;
            QString name = JsonText::field(item, "name");
            // Only a blank name is replaced. Other names are kept as stored, including outer
            // spaces.
            if (trimBlank(name).isEmpty()) name = QStringLiteral("용어 사전");
            own << UserTermDict{id, name};
        }
    } catch (...) {
        return builtins();
    }
    QList<UserTermDict> out = builtins();
    // A stored id equal to a built-in one is dropped, or the same dictionary would be listed
    // twice.
    for (const UserTermDict& d : own)
        if (!isBuiltinTermDict(d.id)) out << d;
    return out;
}

// Adds one dictionary by reading the registry, appending and writing it back. The id comes from
// the clock and not from the name, so two dictionaries may share a name. No entry list is written
// yet; loadUserTermEntries returns an empty one until the first save.
UserTermDict createUserTermDict(const QString& lang, const QString& name) {
    QList<UserTermDict> dicts = listUserTermDicts(lang);
    const QString trimmed = trimBlank(name);
    UserTermDict created{QStringLiteral("d") + QString::number(nowMs()),
                         trimmed.isEmpty() ? QStringLiteral("새 용어 사전") : trimmed};
    dicts << created;
    saveUserTermReg(lang, dicts);
    return created;
}

// A built-in dictionary cannot leave the list, so deleting it just empties its entries. Others are
// taken out of the registry, and then the preferences copy of their entries is removed.
void deleteUserTermDict(const QString& lang, const QString& id) {
    if (isBuiltinTermDict(id)) {
        saveUserTermEntries({}, id, lang);
        return;
    }
    QList<UserTermDict> kept;
    for (const UserTermDict& d : listUserTermDicts(lang))
        if (d.id != id) kept << d;
    saveUserTermReg(lang, kept);
    // The synced store has no removal: a list already moved there stays, unreachable.
    try {
        Preferences::instance().remove(_userTermKeyForId(lang, id));
    } catch (...) {
    }
}

// Entries keep their stored order and duplicates. An exception anywhere gives an empty list, even
// if some rows had already been read, so callers never work with half a dictionary.
QList<RewriteEntry> loadUserTermEntries(const QString& dictId, const QString& lang) {
    QList<RewriteEntry> out;
    try {
        const auto text = _dictGet(Preferences::instance(), _userTermKeyForId(lang, dictId));
        if (!text || text->isEmpty()) return {};
        const Json root = JsonText::parse(*text);
        if (!root.is_array()) return {};
        for (const Json& item : root) {
            if (!item.is_object()) continue;
            RewriteEntry e{trimBlank(JsonText::field(item, "from")), trimBlank(JsonText::field(item, "to")),
                           trimBlank(JsonText::field(item, "category")), JsonText::field(item, "note")};
            // An entry needs a source text, but an empty target is allowed and passed on.
            if (e.from.isEmpty()) continue;
            out << e;
        }
    } catch (...) {
        return {};
    }
    return out;
}

// Overwrites the whole list. An emptied dictionary is stored as an empty JSON array, not as an
// empty text, which _dictGet would take for a missing value.
void saveUserTermEntries(const QList<RewriteEntry>& entries, const QString& dictId, const QString& lang) {
    try {
        Json list = Json::array();
        for (const RewriteEntry& e : entries) {
            Json o{{"from", JsonText::str(e.from)}, {"to", JsonText::str(e.to)}};
            // Category and note are written only when filled, unlike in saveUserRewriteEntries,
            // which writes all four members for each row.
            if (!e.category.isEmpty()) o["category"] = JsonText::str(e.category);
            if (!e.note.isEmpty()) o["note"] = JsonText::str(e.note);
            list.push_back(std::move(o));
        }
        _dictPut(Preferences::instance(), _userTermKeyForId(lang, dictId), JsonText::dump(list));
    } catch (...) {
    }
}

QList<RewriteEntry> loadUserRewriteEntries(const QString& lang) {
    QList<RewriteEntry> out;
    try {
        const auto text = _dictGet(Preferences::instance(), _userRewriteKeyFor(lang));
        if (!text || text->isEmpty()) {
            // With nothing stored, languages other than Korean show one sample row, which is not
            // saved here. A list the user has emptied is stored as an array and therefore does not
            // bring the sample back.
            if (lang == QLatin1String("ko")) return {};
            return {RewriteEntry{QStringLiteral("tavirs"), QStringLiteral("Tavir"), QStringLiteral("사용자추가"),
                                 QStringLiteral("sample")}};
        }
        const Json root = JsonText::parse(*text);
        if (!root.is_array()) return {};
        for (const Json& item : root) {
            if (!item.is_object()) continue;
            // Rows without a category get the default one named here. Unlike in
            // loadUserTermEntries, the note is trimmed too.
            RewriteEntry e{trimBlank(JsonText::field(item, "from")), trimBlank(JsonText::field(item, "to")),
                           trimBlank(JsonText::field(item, "category", QStringLiteral("안전자동"))),
                           trimBlank(JsonText::field(item, "note"))};
            if (e.from.isEmpty()) continue;
            out << e;
        }
    } catch (...) {
        return {};
    }
    return out;
}

// Writes the Korean list only; there is no language parameter, so callers must not pass the
// entries of another language.
void saveUserRewriteEntries(const QList<RewriteEntry>& entries) {
    try {
        Json list = Json::array();
        for (const RewriteEntry& e : entries)
            list.push_back(Json{{"from", JsonText::str(e.from)},
                                {"to", JsonText::str(e.to)},
                                {"category", JsonText::str(e.category)},
                                {"note", JsonText::str(e.note)}});
        _dictPut(Preferences::instance(), _userRewriteKeyFor(QStringLiteral("ko")), JsonText::dump(list));
    } catch (...) {
    }
}

// Splits one CSV line, with commas inside quotes kept as text: a,"b,c",d gives the three fields a,
// b,c and d. Quotes may open and close in the middle of a field, and an unclosed one runs to the
// end of the line.
QStringList _csvFields(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes a doubled quote stands for one quote character. The second is
                // skipped here, or it would close the field.
                if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    // The last field has no comma after it and is added here. There is thus at least one field,
    // and "a," yields "a" and an empty one.
    fields << field;
    return fields;
}

// The text is cut at line breaks before quotes are looked at, so a quoted field cannot span lines.
// Rows with fewer than three fields or an empty source are skipped without a message.
QList<RewriteEntry> parseRewriteDict(const QString& text) {
    QList<RewriteEntry> out;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = trimBlank(raw);
        if (line.isEmpty()) continue;
        // Header rows are known by how they start. trimBlank has already removed a byte-order
        // mark, which would otherwise hide the header on the first line.
        if (line.startsWith(QStringLiteral("출발어")) || line.startsWith(QStringLiteral("영문,한글"))) continue;
        const QStringList f = _csvFields(line);
        if (f.size() < 3) continue;
        // Unquoted commas in the note are restored by joining what follows the third field:
        // "a,b,c,d,e" gives the note "d,e".
        RewriteEntry e{trimBlank(f.at(0)), trimBlank(f.at(1)), trimBlank(f.at(2)),
                       trimBlank(f.mid(3).join(QLatin1Char(',')))};
        if (e.from.isEmpty()) continue;
        out << e;
    }
    return out;
}

QList<RewriteEntry> parseTermBulk(const QString& text) {
    QList<RewriteEntry> out;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = trimBlank(raw);
        if (line.isEmpty()) continue;
        qsizetype sep = -1;
        // The first separator of any kind divides the line and later ones belong to the target: "a
        // > b, c" becomes "a" and "b, c".
        for (qsizetype i = 0; i < line.size(); ++i) {
            const QChar c = line.at(i);
            if (c == QLatin1Char('>') || c == QChar(0x2192) || c == QLatin1Char('\t') ||
                c == QLatin1Char(',')) {
                sep = i;
                break;
            }
        }
        RewriteEntry e;
        if (sep < 0) {
            e.from = line;
        } else {
            e.from = trimBlank(line.left(sep));
            e.to = trimBlank(line.mid(sep + 1));
        }
        if (e.from.isEmpty()) continue;
        // A term without a target stands for itself, so the line "Tavir" gives an entry from
        // "Tavir" to "Tavir", and so does "Tavir >".
        if (e.to.isEmpty()) e.to = e.from;
        out << e;
    }
    return out;
}

} // namespace zelvora
