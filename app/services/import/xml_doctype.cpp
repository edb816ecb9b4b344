/*
 * Strips document type declarations from XML, given as bytes or as a QString, and from HTML text,
 * and drops named references that a reader could not resolve without them. For XML, the
 * declaration is looked for in the prolog only, its end is found by stepping over quoted and
 * bracketed parts, and the text behind it is copied without the undeclared references. The
 * templates serve both string types by reading units through unitAt. HTML takes two independent
 * steps: one removes declarations wherever they stand, the other filters references against a
 * sorted name table. Nothing is shared between calls.
 */
#include "services/import/xml_doctype.h"

#include <QByteArrayView>
#include <algorithm>
#include <iterator>
#include <QStringView>

namespace zelvora {

namespace {

// The cast keeps a byte of 0x80 or more from being sign-extended: 0xEF must come out as 0x00EF, or
// the byte-order mark would not match.
char16_t unitAt(const QByteArray& s, qsizetype i) { return static_cast<unsigned char>(s.at(i)); }
char16_t unitAt(const QString& s, qsizetype i) { return s.at(i).unicode(); }

// Checks the bounds at each unit, so `i` may lie at or past the end and simply gives false, but it
// must not be negative. Case folding covers ASCII letters only.
template <class S> bool hasAt(const S& s, qsizetype i, const char* word, bool caseBlind = false) {
    for (qsizetype k = 0; word[k]; ++k) {
        if (i + k >= s.size()) return false;
        char16_t u = unitAt(s, i + k);
        char16_t w = static_cast<unsigned char>(word[k]);
        if (caseBlind && u >= 'a' && u <= 'z') u = char16_t(u - 'a' + 'A');
        if (caseBlind && w >= 'a' && w <= 'z') w = char16_t(w - 'a' + 'A');
        if (u != w) return false;
    }
    return true;
}

// Where `word` next begins at or after `from`; -1 when nowhere.
template <class S> qsizetype find(const S& s, qsizetype from, const char* word) {
    for (qsizetype i = from; i < s.size(); ++i)
        if (hasAt(s, i, word)) return i;
    return -1;
}

bool isXmlBlank(char16_t u) { return u == ' ' || u == '\t' || u == '\r' || u == '\n'; }

// Where a declaration stands in the prolog (after the XML declaration, comments, processing
// instructions and blanks); -1 when the first element comes first.
template <class S> qsizetype prologDocumentType(const S& s) {
    qsizetype i = 0;
    // UTF-8 bytes carry the byte-order mark as three units, a decoded string as the single unit
    // U+FEFF.
    if (hasAt(s, 0, "\xEF\xBB\xBF")) i = 3;
    else if (!s.isEmpty() && unitAt(s, 0) == 0xFEFF) i = 1;
    // Each turn skips blanks and then one processing instruction or comment. With "<?xml?>
    // <!--a--><!DOCTYPE b>" the third turn finds the declaration; any other markup or text ends
    // the search.
    for (;;) {
        while (i < s.size() && isXmlBlank(unitAt(s, i))) ++i;
        if (hasAt(s, i, "<!DOCTYPE")) return i;
        const char* close = hasAt(s, i, "<?") ? "?>" : hasAt(s, i, "<!--") ? "-->" : nullptr;
        if (!close) return -1;
        const qsizetype end = find(s, i + 2, close);
        if (end < 0) return -1;
        i = end + qsizetype(qstrlen(close));
    }
}

// Past a quoted literal that opens at `i`; -1 when it never closes.
template <class S> qsizetype pastQuoted(const S& s, qsizetype i) {
    const char16_t q = unitAt(s, i);
    for (qsizetype j = i + 1; j < s.size(); ++j)
        if (unitAt(s, j) == q) return j + 1;
    return -1;
}

// Past the declaration that opens at `at`: literals and the internal subset are stepped over
// whole, so a ">" or "]" inside them ends nothing. -1 when the declaration never closes.
template <class S> qsizetype pastDocumentType(const S& s, qsizetype at) {
    // 9 is the length of "<!DOCTYPE", which the caller has already matched at `at`, in either
    // case.
    qsizetype j = at + 9;
    // An unclosed literal makes `j` -1, which ends the loop and so reports the declaration as
    // unclosed.
    while (j >= 0 && j < s.size()) {
        const char16_t c = unitAt(s, j);
        if (c == '"' || c == '\'') {
            j = pastQuoted(s, j);
        } else if (c == '>') {
            return j + 1;
        } else if (c == '[') {
            // In "<!DOCTYPE a [<!ENTITY b ']>'>]>" the quoted "]>" is passed whole, the entity's
            // own ">" is an ordinary unit here, and the next "]" closes the subset. Comments are
            // skipped whole too, since an apostrophe in one would otherwise open a literal.
            ++j;
            for (;;) {
                // Also catches the -1 that an unclosed literal, comment or instruction left in `j`
                // on the turn before.
                if (j < 0 || j >= s.size()) return -1;
                const char16_t d = unitAt(s, j);
                if (d == ']') {
                    ++j;
                    break;
                }
                if (d == '"' || d == '\'') {
                    j = pastQuoted(s, j);
                } else if (hasAt(s, j, "<!--")) {
                    j = find(s, j + 4, "-->");
                    if (j >= 0) j += 3;
                } else if (hasAt(s, j, "<?")) {
                    j = find(s, j + 2, "?>");
                    if (j >= 0) j += 2;
                } else {
                    ++j;
                }
            }
        } else {
            ++j;
        }
    }
    return -1;
}

// Units from 0x80 up all count, so a non-ASCII name is recognised both as UTF-8 bytes and as
// decoded text.
bool isEntityNameUnit(char16_t u) {
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '.' || u == '-' ||
           u == '_' || u == ':' || u >= 0x80;
}

// `s` from `from` on, each "&name;" whose name (between "&" and ";") `keep` turns down left out.
template <class S, class Keep> S withoutReferences(const S& s, qsizetype from, Keep keep) {
    S out;
    out.reserve(s.size() - from);
    // Start of the text not yet copied. For "a&foo;b" with "foo" turned down, "a" is appended,
    // `copied` moves to 6, just past the ";", and the last append adds "b".
    qsizetype copied = from;
    for (qsizetype i = from; i < s.size(); ++i) {
        // Numeric references such as "&#65;" need no declaration and stay.
        if (unitAt(s, i) != '&' || (i + 1 < s.size() && unitAt(s, i + 1) == '#')) continue;
        qsizetype j = i + 1;
        while (j < s.size() && isEntityNameUnit(unitAt(s, j))) ++j;
        // A bare "&" or a name without its ";" is no reference and stays as text. `keep` can
        // therefore rely on a ";" following the name.
        if (j == i + 1 || j >= s.size() || unitAt(s, j) != ';') continue;
        if (keep(s, i)) continue;
        out.append(s.mid(copied, i - copied));
        copied = j + 1;
        i = j;
    }
    out.append(s.mid(copied));
    return out;
}

// Each "&name;" that names no entity of XML itself left out.
template <class S> S withoutUndeclaredReferences(const S& s, qsizetype from) {
    // The "&" and ";" belong to each entry, so "&ltx;" does not pass as "&lt;".
    static const char* const kPredefined[] = {"&lt;", "&gt;", "&amp;", "&quot;", "&apos;"};
    return withoutReferences(s, from, [](const S& text, qsizetype at) {
        for (const char* p : kPredefined)
            if (hasAt(text, at, p)) return true;
        return false;
    });
}

// Markup without a declaration comes back unchanged, references included. Entities declared in the
// subset are not expanded: "<!DOCTYPE a [<!ENTITY b 'x'>]><a>&b;&lt;</a>" becomes "<a>&lt;</a>".
template <class S> S withoutPrologDocumentType(const S& markup) {
    const qsizetype at = prologDocumentType(markup);
    if (at < 0) return markup;
    const qsizetype end = pastDocumentType(markup, at);
    // A declaration that never ends leaves the markup as it is: the reader refuses it.
    if (end < 0) return markup;
    S out = markup.left(at);
    out.append(withoutUndeclaredReferences(markup, end));
    return out;
}

} // namespace

QByteArray withoutDocumentType(const QByteArray& markup) {
    return withoutPrologDocumentType(markup);
}

QString withoutDocumentType(const QString& markup) {
    return withoutPrologDocumentType(markup);
}

QString htmlWithoutDocumentType(const QString& html) {
    QString out = html;
    qsizetype at = 0;
    for (;;) {
        // `at` stays put after a removal, so a declaration directly behind the removed one is
        // found next.
        at = out.indexOf(QLatin1String("<!doctype"), at, Qt::CaseInsensitive);
        if (at < 0) return out;
        const qsizetype end = pastDocumentType(out, at);
        // Unlike the XML variant, an unclosed declaration cuts off everything from its start.
        if (end < 0) return out.left(at);
        out.remove(at, end - at);
    }
}

namespace {

// HTML 4's named character references, and XML's "apos": the names an HTML reader knows.
const char* const kHtmlEntityNames[] = {
    "AElig", "Aacute", "Acirc", "Agrave", "Alpha", "Aring", "Atilde", "Auml", "Beta", "Ccedil", "Chi",
    "Dagger", "Delta", "ETH", "Eacute", "Ecirc", "Egrave", "Epsilon", "Eta", "Euml", "Gamma", "Iacute",
    "Icirc", "Igrave", "Iota", "Iuml", "Kappa", "Lambda", "Mu", "Ntilde", "Nu", "OElig", "Oacute", "Ocirc",
    "Ograve", "Omega", "Omicron", "Oslash", "Otilde", "Ouml", "Phi", "Pi", "Prime", "Psi", "Rho", "Scaron",
    "Sigma", "THORN", "Tau", "Theta", "Uacute", "Ucirc", "Ugrave", "Upsilon", "Uuml", "Xi", "Yacute", "Yuml",
    "Zeta", "aacute", "acirc", "acute", "aelig", "agrave", "alefsym", "alpha", "amp", "and", "ang", "apos",
    "aring", "asymp", "atilde", "auml", "bdquo", "beta", "brvbar", "bull", "cap", "ccedil", "cedil", "cent",
    "chi", "circ", "clubs", "cong", "copy", "crarr", "cup", "curren", "dArr", "dagger", "darr", "deg", "delta",
    "diams", "divide", "eacute", "ecirc", "egrave", "empty", "emsp", "ensp", "epsilon", "equiv", "eta", "eth",
    "euml", "euro", "exist", "fnof", "forall", "frac12", "frac14", "frac34", "frasl", "gamma", "ge", "gt",
    "hArr", "harr", "hearts", "hellip", "iacute", "icirc", "iexcl", "igrave", "image", "infin", "int", "iota",
    "iquest", "isin", "iuml", "kappa", "lArr", "lambda", "lang", "laquo", "larr", "lceil", "ldquo", "le",
    "lfloor", "lowast", "loz", "lrm", "lsaquo", "lsquo", "lt", "macr", "mdash", "micro", "middot", "minus",
    "mu", "nabla", "nbsp", "ndash", "ne", "ni", "not", "notin", "nsub", "ntilde", "nu", "oacute", "ocirc",
    "oelig", "ograve", "oline", "omega", "omicron", "oplus", "or", "ordf", "ordm", "oslash", "otilde",
    "otimes", "ouml", "para", "part", "permil", "perp", "phi", "pi", "piv", "plusmn", "pound", "prime", "prod",
    "prop", "psi", "quot", "rArr", "radic", "rang", "raquo", "rarr", "rceil", "rdquo", "real", "reg", "rfloor",
    "rho", "rlm", "rsaquo", "rsquo", "sbquo", "scaron", "sdot", "sect", "shy", "sigma", "sigmaf", "sim",
    "spades", "sub", "sube", "sum", "sup", "sup1", "sup2", "sup3", "supe", "szlig", "tau", "there4", "theta",
    "thetasym", "thinsp", "thorn", "tilde", "times", "trade", "uArr", "uacute", "uarr", "ucirc", "ugrave",
    "uml", "upsih", "upsilon", "uuml", "weierp", "xi", "yacute", "yen", "yuml", "zeta", "zwj", "zwnj",
};

// The binary search needs the table in ascending code order, capitals before small letters, so a
// new name must go in its sorted place. Case counts: "Dagger" and "dagger" are two names.
bool isHtmlEntityName(QStringView name) {
    const auto less = [](const char* a, QStringView b) { return QLatin1String(a) < b; };
    const auto* end = std::end(kHtmlEntityNames);
    const auto* it = std::lower_bound(std::begin(kHtmlEntityNames), end, name, less);
    // lower_bound gives only the first name not below the one sought: "foo" lands on "forall", so
    // equality must still be checked.
    return it != end && QLatin1String(*it) == name;
}

} // namespace

QString htmlWithoutUnknownReferences(const QString& html) {
    if (!html.contains(QLatin1Char('&'))) return html;
    return withoutReferences(html, 0, [](const QString& text, qsizetype at) {
        const qsizetype semicolon = text.indexOf(QLatin1Char(';'), at);
        // For "&nbsp;" at 0 the semicolon is at 5, and the 4 units from 1 give "nbsp".
        return isHtmlEntityName(QStringView(text).mid(at + 1, semicolon - at - 1));
    });
}

} // namespace zelvora
