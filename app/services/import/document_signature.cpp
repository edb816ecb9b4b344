#include "services/import/document_signature.h"

#include "services/import/import_text.h"
#include "services/library/file_format.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"

#include <QFile>

namespace zelvora {

namespace {

bool isZip(const QByteArray& h) {
    // A local file header, or the end record alone of an archive without entries.
    return h.startsWith("PK\x03\x04") || h.startsWith("PK\x05\x06");
}

bool isCompound(const QByteArray& h) {
    return h.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

// RTF opens with "{\rtf"; some writers put a byte-order mark or blank lines before it.
bool isRtf(const QByteArray& h) {
    qsizetype i = h.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (i < h.size() && (h.at(i) == ' ' || h.at(i) == '\t' || h.at(i) == '\r' || h.at(i) == '\n')) ++i;
    return h.mid(i).startsWith("{\\rtf");
}

} // namespace

bool hasDocumentSignature(const QByteArray& h, DocumentSignature kind) {
    switch (kind) {
    case DocumentSignature::zip:
        return isZip(h);
    case DocumentSignature::compound:
        return isCompound(h);
    case DocumentSignature::legacyWord:
        return isCompound(h) || h.startsWith("\xDB\xA5") || h.startsWith("\xDC\xA5");
    case DocumentSignature::legacyHwp:
        return isCompound(h) || h.startsWith("HWP Document File");
    case DocumentSignature::legacyExcel:
        // BIFF2 to BIFF4 start with their BOF record: 0x09 and the version byte.
        return isCompound(h) || (h.size() >= 2 && h.at(0) == '\x09' &&
                                 (h.at(1) == '\x00' || h.at(1) == '\x02' || h.at(1) == '\x04'));
    case DocumentSignature::rtf:
        return isRtf(h);
    }
    return false;
}

void requireDocumentSignature(const QString& path, DocumentSignature kind) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxImportTextBytes) return;
    if (hasDocumentSignature(file.read(64), kind)) return;
    throw StateError(L10nService::instance().t(QStringLiteral("textImportWrongKind"),
                                               {{QStringLiteral("kind"), documentExtension(path).mid(1).toUpper()}}));
}

} // namespace zelvora
