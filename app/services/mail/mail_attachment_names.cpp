/*
 * Turns attachment names into single path components of limited length, finds a free variant of a
 * name, and checks by text alone that a path lies directly in a folder. The unique name starts
 * from the safe one, and both shorten the stem through the same helpers, so the extension survives
 * the cut.
 */
#include "services/mail/mail_attachment_names.h"

#include <QDir>

namespace zelvora {

namespace {

bool mailNameBadChar(char32_t c) {
    switch (c) {
    case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|':
        return true;
    default:
        break;
    }
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
    // Text direction overrides would show a name other than the one on disk.
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The longest start of `text` within `bytes` UTF-8 bytes, never splitting a character.
QString mailNameCut(const QString& text, int bytes) {
    int used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const char32_t c = pair ? QChar::surrogateToUcs4(text[i], text[i + 1]) : text[i].unicode();
        // UTF-8 length of the character. With 5 bytes allowed, "aé€" needs 1 + 2 + 3, so the cut
        // keeps "aé".
        const int size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (used + size > bytes) break;
        used += size;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

int mailNameBytes(const QString& text) { return int(text.toUtf8().size()); }

// `stem` cut so that stem + tail fits the limit.
QString mailNameFit(const QString& stem, const QString& tail) {
    const int room = kMailAttachmentNameMaxBytes - mailNameBytes(tail);
    return mailNameCut(stem, qMax(room, 1)) + tail;
}

// The extension with its dot, when the name has a short one after some stem.
qsizetype mailNameExtensionAt(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // The 16 counts the dot. Returning the full size means no extension, as for ".profile";
    // "a.tar.gz" yields just ".gz".
    if (dot <= 0 || name.size() - dot > 16) return name.size();
    return dot;
}

} // namespace

QString mailSafeAttachmentName(const QString& name) {
    QString out;
    out.reserve(name.size());
    bool inRun = false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar ch = name[i];
        char32_t c = ch.unicode();
        bool pair = false;
        if (ch.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(ch, name[i + 1]);
            pair = true;
        }
        // A surrogate without its partner counts as bad. Runs collapse, so "a:*b" becomes "a_b",
        // but an underscore already in the name ends a run: "a:_b" becomes "a__b".
        const bool bad = !pair && ch.isSurrogate() ? true : mailNameBadChar(c);
        if (bad) {
            if (!inRun) out += u'_';
            inRun = true;
        } else {
            out += ch;
            if (pair) out += name[++i];
            inRun = false;
        }
    }
    if (out.isEmpty() || out == u"." || out == u"..") return QStringLiteral("_");
    if (mailNameBytes(out) <= kMailAttachmentNameMaxBytes) return out;
    const qsizetype ext = mailNameExtensionAt(out);
    // For 250 letters and ".pdf", 196 letters stay, giving 200 bytes.
    return mailNameFit(out.left(ext), out.mid(ext));
}

QString mailUniqueAttachmentName(const QString& name, const std::function<bool(const QString&)>& taken) {
    const QString safe = mailSafeAttachmentName(name);
    if (!taken(safe)) return safe;
    const qsizetype ext = mailNameExtensionAt(safe);
    const QString stem = safe.left(ext);
    const QString extension = safe.mid(ext);
    // Ends only when taken returns false, so the callback must accept some name eventually. The
    // number is part of the tail, so a full 200-byte name loses more of its stem.
    for (int n = 2;; ++n) {
        const QString candidate = mailNameFit(stem, QStringLiteral(" (%1)").arg(n) + extension);
        if (!taken(candidate)) return candidate;
    }
}

bool mailPathInFolder(const QString& folder, const QString& path) {
    if (folder.isEmpty() || path.isEmpty()) return false;
    const QString written = QDir::fromNativeSeparators(path);
    // "." and ".." steps, doubled or trailing slashes: a link on the way could lead elsewhere.
    if (written != QDir::cleanPath(written)) return false;
    const QString root = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    // The closing slash keeps "/a/bc" from matching folder "/a/b"; a root of "/" already has it.
    const QString prefix = root.endsWith(u'/') ? root : root + u'/';
    if (!written.startsWith(prefix)) return false;
    const QString rest = written.mid(prefix.size());
    // cleanPath keeps leading ".." steps, so folder ".." with path "../.." gets this far and is
    // refused here.
    return !rest.isEmpty() && !rest.contains(u'/') && rest != u"." && rest != u"..";
}

} // namespace zelvora
