#include "services/contacts/vcf_service.h"

#include "services/settings/l10n_service.h"
#include "util/line_pieces.h"
#include "util/cp949.h"
#include "util/state_error.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>

namespace zelvora {

namespace {

// A TYPE value from free text (pack types are the user's own): ASCII letters, digits and "-"
// only, so no ":", ";", "," or line break can break the card.
QString vcfType(const QString& type) {
    QString out;
    out.reserve(type.size());
    for (QChar c : type) {
        char16_t u = c.unicode();
        // Beyond ASCII the upper case may be longer ("ß" is "SS"): Qt's whole mapping then.
        if (u >= 0x80) {
            out.clear();
            for (QChar up : type.toUpper())
                if ((up >= u'A' && up <= u'Z') || (up >= u'0' && up <= u'9') || up == u'-') out += up;
            return out;
        }
        if (u >= u'a' && u <= u'z') u -= u'a' - u'A';
        if ((u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-') out += QChar(u);
    }
    return out;
}

std::optional<QString> strictUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(bytes);
    if (decoder.hasError()) return std::nullopt;
    return text;
}

bool vcfIsAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() >= 0x80 && !c.isSpace()) return false;
    return true;
}

// Splits at ";" that no backslash escapes, so a component keeps an escaped semicolon of its own.
QStringList splitComponents(const QString& value) {
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            cur += c;
            cur += value.at(++i);
        } else if (c == u';') {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

QString component(const QStringList& parts, int i) {
    return i < parts.size() ? VcfService::unescape(parts.at(i)) : QString();
}

// A line's type. vCard 4 quotes its lists (TYPE="work,voice"); a fax stays a fax, whatever
// else the line says (TYPE=WORK,FAX is a work fax, not a phone to call).
QString lineType(const QStringList& params) {
    QSet<QString> given;
    for (const QString& p : params) {
        const QString up = p.toUpper();
        if (up.startsWith(QLatin1String("TYPE="))) {
            for (const QString& t : up.mid(5).toLower().remove(QLatin1Char('"')).split(QLatin1Char(','))) given.insert(t.trimmed());
        } else if (up == QLatin1String("HOME") || up == QLatin1String("WORK") || up == QLatin1String("CELL") ||
                   up == QLatin1String("IPHONE") || up == QLatin1String("FAX")) {
            given.insert(up.toLower());
        }
    }
    for (const char* t : {"fax", "iphone", "cell", "mobile", "home", "work", "main", "other"})
        if (given.contains(QLatin1String(t))) return QLatin1String(t) == QLatin1String("mobile") ? QStringLiteral("cell") : QString::fromLatin1(t);
    return QStringLiteral("other");
}

// The line's name and parameters end at the first ":" outside double quotes, and parameters part
// at ";" outside them: a quoted value may hold either (ADR;GEO="geo:46.77,-71.28":…).
qsizetype headEnd(const QString& line) {
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == u'"') quoted = !quoted;
        else if (c == u':' && !quoted) return i;
    }
    return line.indexOf(QLatin1Char(':')); // an unclosed quote: the plain rule
}

QStringList splitParams(QStringView head) {
    QStringList out;
    bool quoted = false;
    qsizetype from = 0;
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (head.at(i) == u'"') quoted = !quoted;
        else if (head.at(i) == u';' && !quoted) {
            out << head.sliced(from, i - from).toString();
            from = i + 1;
        }
    }
    out << head.sliced(from).toString();
    return out;
}

// A birthday as vCard 3 and 4 write it: 1984-01-24, 19840124, --0203, --02-03, ---24, a year or
// a year and month, each with an optional time; or any value that says it is a date.
bool isDateValue(const QString& value, const QStringList& params) {
    for (const QString& p : params) {
        const QString up = p.toUpper().remove(QLatin1Char('"'));
        if (up == QLatin1String("VALUE=DATE") || up == QLatin1String("VALUE=DATE-TIME") ||
            up == QLatin1String("VALUE=DATE-AND-OR-TIME") || up == QLatin1String("VALUE=TIMESTAMP"))
            return true;
    }
    static const QRegularExpression date(QStringLiteral(
        "^(?:([0-9]{4})(?:-?([0-9]{2})(?:-?([0-9]{2}))?)?|--([0-9]{2})-?([0-9]{2})?|---([0-9]{2}))(?:T[0-9:.,+Z-]*)?$"));
    const QRegularExpressionMatch m = date.match(value.trimmed());
    if (!m.hasMatch()) return false;
    const auto within = [&m](int group, int low, int high) {
        if (m.captured(group).isEmpty()) return true;
        const int v = m.captured(group).toInt();
        return v >= low && v <= high;
    };
    return within(2, 1, 12) && within(3, 1, 31) && within(4, 1, 12) && within(5, 1, 31) && within(6, 1, 31);
}

bool isQuotedPrintableHead(const QString& line) {
    const qsizetype colon = line.indexOf(QLatin1Char(':'), 1);
    return colon > 0 && line.left(colon).toUpper().contains(QLatin1String("QUOTED-PRINTABLE"));
}

StateError propertyTooLarge(const VcfService::Limits& limits) {
    return StateError(L10nService::instance().t(QStringLiteral("vcfFieldTooLarge"),
                                                {{QStringLiteral("mb"), int(limits.maxPropertyChars / (1024 * 1024))}}));
}

bool beginsCard(const QString& line) {
    const qsizetype at = line.indexOf(QLatin1String("BEGIN:VCARD"), 0, Qt::CaseInsensitive);
    return at >= 0 && QStringView(line).mid(at + 11).trimmed().isEmpty();
}

bool endsCard(const QString& line) {
    return line.startsWith(QLatin1String("END:VCARD"), Qt::CaseInsensitive);
}

const QSet<QString> kVcfRead{QStringLiteral("FN"),      QStringLiteral("N"),         QStringLiteral("ORG"),
                             QStringLiteral("ADR"),     QStringLiteral("EMAIL"),     QStringLiteral("TEL"),
                             QStringLiteral("URL"),     QStringLiteral("TITLE"),     QStringLiteral("BDAY"),
                             QStringLiteral("NOTE"),    QStringLiteral("X-KAKAO"),   QStringLiteral("X-KAKAOTALK"),
                             QStringLiteral("X-SOCIALPROFILE"), QStringLiteral("IMPP"),
                             QStringLiteral("VERSION"), QString::fromLatin1(VcfService::kCountryProperty)};

std::optional<Contact> cardContact(const QStringList& lines) {
    Contact c;
    bool version4 = false;
    std::optional<QString> countryLine;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Trailing spaces are part of the value; only the indentation before the name goes.
        const QStringView view(lines.at(i));
        qsizetype lead = 0;
        while (lead < view.size() && view.at(lead).isSpace()) ++lead;
        const QString line = view.sliced(lead).toString();
        const qsizetype colon = headEnd(line);
        if (line.trimmed().isEmpty() || colon < 0) continue;
        QStringList params = splitParams(QStringView(line).left(colon));
        QString name = params.takeFirst().toUpper();
        if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0) name = name.mid(dot + 1);
        if (name == QLatin1String("VERSION")) version4 = line.mid(colon + 1).trimmed().startsWith(QLatin1String("4"));
        // PHOTO and the like are long and read by nobody: passed over before their value is decoded.
        if (!kVcfRead.contains(name)) continue;
        const QString raw = VcfService::transferDecode(line.mid(colon + 1), params);
        if (name == QLatin1String("N") || name == QLatin1String("ADR") || name == QLatin1String("ORG")) {
            const QStringList parts = splitComponents(raw);
            if (name == QLatin1String("N")) {
                c.lastName = component(parts, 0);
                c.firstName = component(parts, 1);
                const QString latin = (c.firstName + QLatin1Char(' ') + c.lastName).trimmed();
                if (!latin.isEmpty() && vcfIsAscii(latin)) c.englishName = latin;
            } else if (name == QLatin1String("ORG")) {
                c.organization = component(parts, 0);
            } else {
                ContactAddress a;
                a.type = lineType(params);
                a.street = component(parts, 2);
                a.city = component(parts, 3);
                a.region = component(parts, 4);
                a.postalCode = component(parts, 5);
                a.country = component(parts, 6);
                if (!a.isEmpty()) c.addresses << a;
            }
            continue;
        }
        const QString value = VcfService::unescape(raw);
        if (name == QLatin1String("FN")) {
            c.displayName = value;
        } else if (name == QLatin1String("EMAIL") || name == QLatin1String("TEL") || name == QLatin1String("URL")) {
            if (value.isEmpty()) continue;
            // vCard 4 writes a number as a tel: address.
            const bool telUri = name == QLatin1String("TEL") && value.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive);
            const ContactField f{lineType(params), telUri ? value.mid(4) : value};
            if (f.value.isEmpty()) continue;
            (name == QLatin1String("EMAIL") ? c.emails : name == QLatin1String("TEL") ? c.phones : c.urls) << f;
        } else if (name == QLatin1String("TITLE")) {
            c.jobTitle = value;
        } else if (name == QLatin1String(VcfService::kCountryProperty)) {
            countryLine = value;
        } else if (name == QLatin1String("BDAY")) {
            // Our earlier cards and packs carried the country here; a birthday is never one, and
            // a vCard 4 card is never one of ours.
            if (!version4 && !isDateValue(value, params)) c.country = value;
        } else if (name == QLatin1String("NOTE")) {
            c.note = value;
        } else if (name == QLatin1String("X-KAKAO") || name == QLatin1String("X-KAKAOTALK") || name == QLatin1String("X-SOCIALPROFILE")) {
            c.kakaoId = value;
        } else if (name == QLatin1String("IMPP")) {
            const QString lower = value.toLower();
            if (lower.startsWith(QLatin1String("kakao:")) || lower.contains(QLatin1String("kakaotalk"))) {
                const qsizetype at = value.indexOf(QLatin1Char(':'));
                c.kakaoId = at < 0 ? value : value.mid(at + 1);
            }
        }
    }
    if (countryLine) c.country = *countryLine;
    if (c.displayName.isEmpty() && c.firstName.isEmpty() && c.lastName.isEmpty() && c.emails.isEmpty() && c.phones.isEmpty())
        return std::nullopt;
    return c;
}

} // namespace

VcfService& VcfService::instance() {
    static VcfService service;
    return service;
}

QString VcfService::escape(const QString& value) {
    const auto special = [](QChar c) { return c == u'\\' || c == u';' || c == u',' || c == u'\r' || c == u'\n'; };
    if (std::none_of(value.cbegin(), value.cend(), special)) return value; // shared, not copied
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        switch (c.unicode()) {
        case u'\\': out += QLatin1String("\\\\"); break;
        case u';': out += QLatin1String("\\;"); break;
        case u',': out += QLatin1String("\\,"); break;
        case u'\r':
            // CR LF and a lone CR are one line break: written raw, other readers end the line there.
            if (i + 1 < value.size() && value.at(i + 1) == u'\n') ++i;
            out += QLatin1String("\\n");
            break;
        case u'\n': out += QLatin1String("\\n"); break;
        default: out += c;
        }
    }
    return out;
}

QString VcfService::unescape(const QString& value) {
    if (!value.contains(QLatin1Char('\\'))) return value;
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != u'\\' || i + 1 == value.size()) {
            out += c;
            continue;
        }
        const QChar n = value.at(i + 1);
        if (n == u'n' || n == u'N') out += QLatin1Char('\n');
        else if (n == u',' || n == u';' || n == u'\\') out += n;
        else {
            out += c;
            continue; // the next character is read on its own
        }
        ++i;
    }
    return out;
}

QString VcfService::transferDecode(const QString& value, const QStringList& params) {
    QString charset = QStringLiteral("utf-8");
    bool qp = false;
    for (const QString& p : params) {
        const QString up = p.toUpper();
        if (up == QLatin1String("QUOTED-PRINTABLE") || up == QLatin1String("ENCODING=QUOTED-PRINTABLE")) qp = true;
        if (up.startsWith(QLatin1String("CHARSET="))) charset = p.mid(8).toLower().remove(QLatin1Char('"'));
    }
    if (!qp) return value;
    QByteArray bytes;
    bytes.reserve(value.size());
    const auto hex = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') return u - u'0';
        if (u >= u'a' && u <= u'f') return u - u'a' + 10;
        if (u >= u'A' && u <= u'F') return u - u'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'=' && i + 2 < value.size() + 0 && hex(value.at(i + 1)) >= 0 && hex(value.at(i + 2)) >= 0) {
            bytes += char(hex(value.at(i + 1)) * 16 + hex(value.at(i + 2)));
            i += 2;
        } else {
            bytes += QString(c).toUtf8();
        }
    }
    if (charset.contains(QLatin1String("euc")) || charset.contains(QLatin1String("949")) || charset.contains(QLatin1String("ks_c")) ||
        charset.contains(QLatin1String("ksc")))
        return decodeCp949(bytes);
    if (const std::optional<QString> text = strictUtf8(bytes)) return *text;
    return QString::fromLatin1(bytes);
}

namespace {

// The UTF-8 octets of the unit at `i` of `line`; `pair` says whether it begins a surrogate pair.
int vcfOctetsAt(QStringView line, qsizetype i, bool& pair) {
    const char16_t u = line.at(i).unicode();
    pair = QChar::isHighSurrogate(u) && i + 1 < line.size() && QChar::isLowSurrogate(line.at(i + 1).unicode());
    return u < 0x80 ? 1 : u < 0x800 ? 2 : pair ? 4 : 3;
}

bool vcfFitsOneLine(QStringView line, int octets) {
    // No unit takes more than three octets (a pair takes four for two).
    if (line.size() * 3 <= octets) return true;
    int total = 0;
    bool pair = false;
    for (qsizetype i = 0; i < line.size() && total <= octets; ++i) {
        total += vcfOctetsAt(line, i, pair);
        if (pair) ++i;
    }
    return total <= octets;
}

// One content line from its pieces, written straight into `out` where it fits (most do), else
// folded as appendFolded folds it.
template <class... Parts> void vcfLine(QString& out, const Parts&... parts) {
    const qsizetype start = out.size();
    ((out += parts), ...);
    if (vcfFitsOneLine(QStringView(out).sliced(start), VcfService::kFoldOctets)) {
        out += QLatin1String("\r\n");
        return;
    }
    const QString whole = out.sliced(start);
    out.truncate(start);
    VcfService::appendFolded(out, whole);
}

} // namespace

void VcfService::appendFolded(QString& out, const QString& line) {
    const auto octetsAt = [&line](qsizetype i, bool& pair) { return vcfOctetsAt(line, i, pair); };
    bool pair = false;
    // Most lines fit: counted first, then appended whole; only long ones are cut.
    if (vcfFitsOneLine(line, kFoldOctets)) {
        out += line;
        out += QLatin1String("\r\n");
        return;
    }
    int room = kFoldOctets;
    int used = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const int octets = octetsAt(i, pair);
        if (used + octets > room) {
            out += QStringView(line).sliced(start, i - start);
            out += QLatin1String("\r\n ");
            start = i;
            room = kFoldOctets - 1; // the continuation's leading space counts
            used = 0;
        }
        used += octets;
        if (pair) ++i;
    }
    out += QStringView(line).sliced(start);
    out += QLatin1String("\r\n");
}

QString VcfService::exportContacts(const QList<Contact>& contacts) const {
    QString out;
    // About a card's worth per contact, so the text is not copied at every doubling.
    out.reserve(contacts.size() * 256);
    for (const Contact& c : contacts) {
        const auto line = [&out](const auto&... parts) { vcfLine(out, parts...); };
        line(QLatin1String("BEGIN:VCARD"));
        line(QLatin1String("VERSION:3.0"));
        const QString fn = !c.displayName.isEmpty() ? c.displayName
                           : !c.englishName.isEmpty() ? c.englishName
                                                      : (c.firstName + QLatin1Char(' ') + c.lastName).trimmed();
        line(QLatin1String("FN:"), escape(fn));
        QString family = c.lastName, given = c.firstName;
        if (family.isEmpty() && given.isEmpty() && !c.englishName.isEmpty()) {
            QStringList words = c.englishName.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            if (!words.isEmpty()) {
                given = words.takeFirst();
                family = words.join(QLatin1Char(' '));
            }
        }
        line(QLatin1String("N:"), escape(family), QLatin1Char(';'), escape(given), QLatin1String(";;;"));
        if (!c.organization.isEmpty()) line(QLatin1String("ORG:"), escape(c.organization));
        if (!c.jobTitle.isEmpty()) line(QLatin1String("TITLE:"), escape(c.jobTitle));
        for (const ContactField& f : c.emails) line(QLatin1String("EMAIL;TYPE="), vcfType(f.type), QLatin1Char(':'), escape(f.value));
        for (const ContactField& f : c.phones) line(QLatin1String("TEL;TYPE="), vcfType(f.type), QLatin1Char(':'), escape(f.value));
        for (const ContactAddress& a : c.addresses)
            if (!a.isEmpty())
                line(QLatin1String("ADR;TYPE="), vcfType(a.type), QLatin1String(":;;"), escape(a.street), QLatin1Char(';'),
                     escape(a.city), QLatin1Char(';'), escape(a.region), QLatin1Char(';'), escape(a.postalCode), QLatin1Char(';'),
                     escape(a.country));
        for (const ContactField& f : c.urls) line(QLatin1String("URL;TYPE="), vcfType(f.type), QLatin1Char(':'), escape(f.value));
        // The record has no birthday, so no BDAY: other readers take BDAY for a date.
        if (!c.country.isEmpty()) line(QLatin1String(kCountryProperty), QLatin1Char(':'), escape(c.country));
        if (!c.kakaoId.isEmpty()) {
            line(QLatin1String("X-KAKAO:"), escape(c.kakaoId));
            line(QLatin1String("IMPP:kakao:"), escape(c.kakaoId));
        }
        if (!c.note.isEmpty()) line(QLatin1String("NOTE:"), escape(c.note));
        line(QLatin1String("END:VCARD"));
    }
    return out;
}

QString VcfService::writeFile(const QList<Contact>& contacts, const QString& path) const {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(exportContacts(contacts).toUtf8()) < 0 || !file.commit())
        throw StateError(L10nService::instance().tF(QStringLiteral("Could not write {0}: {1}"), {path, file.errorString()}));
    return path;
}

QList<Contact> VcfService::parseFile(const QString& path) const {
    QList<Contact> out;
    readFile(path, {}, [&out](Contact&& c) { out << std::move(c); });
    return out;
}

QList<Contact> VcfService::parseString(const QString& text) const {
    QList<Contact> out;
    Reader reader({}, [&out](Contact&& c) { out << std::move(c); });
    reader.feed(text);
    reader.finish();
    return out;
}

// Lines split at LF (a CR before it dropped), quoted-printable soft breaks joined, then folded
// lines unfolded; the cards between BEGIN and END.
void VcfService::Reader::feed(QStringView text) {
    qsizetype from = 0;
    while (true) {
        const qsizetype to = text.indexOf(u'\n', from);
        if (to < 0) break;
        if (_carry.isEmpty()) {
            _physical(text.sliced(from, to - from));
        } else {
            _carry += text.sliced(from, to - from);
            const QString line = std::exchange(_carry, QString());
            _physical(line);
        }
        from = to + 1;
    }
    _carry += text.sliced(from);
    if (_limits.maxPropertyChars >= 0 && _carry.size() > _limits.maxPropertyChars)
        throw propertyTooLarge(_limits);
}

void VcfService::Reader::finish() {
    _physical(std::exchange(_carry, QString()));
    if (_havePending) _logical(std::exchange(_pending, QString()));
    _havePending = false;
    // A BEGIN without its END gives nothing.
    _inCard = false;
    _cardLines.clear();
}

void VcfService::Reader::_physical(QStringView l) {
    if (!l.isEmpty() && l.back() == u'\r') l.chop(1);
    if (_havePending) {
        if (_pending.endsWith(QLatin1Char('=')) && isQuotedPrintableHead(_pending)) {
            _pending.chop(1);
            qsizetype k = 0;
            while (k < l.size() && l.at(k).isSpace()) ++k;
            _pending += l.sliced(k);
        } else if (!l.isEmpty() && (l.at(0) == u' ' || l.at(0) == u'\t')) {
            _pending += l.sliced(1);
        } else {
            _logical(std::exchange(_pending, l.toString()));
        }
    } else {
        _pending = l.toString();
        _havePending = true;
    }
    if (_limits.maxPropertyChars >= 0 && _pending.size() > _limits.maxPropertyChars)
        throw propertyTooLarge(_limits);
}

void VcfService::Reader::_logical(QString&& line) {
    if (!_inCard) {
        if (beginsCard(line)) {
            _inCard = true;
            _cardLines.clear();
        }
        return;
    }
    if (!endsCard(line)) {
        _cardLines << std::move(line);
        return;
    }
    _inCard = false;
    std::optional<Contact> c = cardContact(_cardLines);
    _cardLines.clear();
    if (!c) return;
    if (_limits.maxCards >= 0 && _cards >= _limits.maxCards)
        throw StateError(L10nService::instance().t(QStringLiteral("vcfTooManyCards"), {{QStringLiteral("n"), int(_limits.maxCards)}}));
    ++_cards;
    _card(std::move(*c));
}

bool VcfService::readFile(const QString& path, const Limits& limits, const std::function<void(Contact&&)>& card,
                          const std::function<bool(qint64, qint64)>& progress) {
    QFile file(path);
    const auto readError = [&] {
        return StateError(L10nService::instance().tF(QStringLiteral("Could not read {0}: {1}"), {path, file.errorString()}));
    };
    if (!file.open(QIODevice::ReadOnly)) throw readError();
    const qint64 size = file.size();
    // A file that is already too large is refused before it is read; one that grows while it is
    // read is stopped at the limit by the read itself.
    if (size > kMaxFileBytes) throw StateError(L10nService::instance().tr(QStringLiteral("vcfTooLarge")));
    // Strict UTF-8 for the whole file, else CP949 from its start: the cards of the first try are
    // handed on only once the whole file has read as UTF-8.
    const auto pass = [&](PieceCharset charset, const std::function<void(Contact&&)>& sink) {
        if (!file.seek(0)) throw readError();
        Reader reader(limits, sink);
        const PieceRead read = readLinePieces(file, kMaxFileBytes, limits.maxPropertyChars < 0 ? -1 : 4 * limits.maxPropertyChars,
                                              charset, [&](const QString& text) {
                                                  reader.feed(text);
                                                  return progress && progress(file.pos(), size);
                                              });
        if (read == PieceRead::tooLarge) throw StateError(L10nService::instance().tr(QStringLiteral("vcfTooLarge")));
        // No character takes more than four bytes: a line without its end that long is over the limit.
        if (read == PieceRead::lineTooLong) throw propertyTooLarge(limits);
        if (read == PieceRead::whole) reader.finish();
        return read;
    };
    QList<Contact> held;
    const PieceRead utf8 = pass(PieceCharset::utf8, [&held](Contact&& c) { held << std::move(c); });
    if (utf8 == PieceRead::stopped) return false;
    if (utf8 == PieceRead::whole) {
        for (Contact& c : held) card(std::move(c));
        return true;
    }
    held.clear();
    return pass(PieceCharset::cp949, card) == PieceRead::whole;
}

} // namespace zelvora
