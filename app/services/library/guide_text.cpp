#include "services/library/guide_text.h"

#include <QList>
#include <QUrl>
#include <utility>

namespace zelvora {

namespace {

QString guideUriComponent(const QString& part) {
    return QString::fromLatin1(QUrl::toPercentEncoding(part, QByteArrayLiteral("!~*'()")));
}

} // namespace

QString GuideText::folderUri(const QString& folderId) {
    return QStringLiteral("qrv://folder/") + guideUriComponent(folderId);
}

QString GuideText::docUri(const QString& folderId, const QString& placementId) {
    return QStringLiteral("qrv://doc/") + guideUriComponent(placementId) + QStringLiteral("?f=") + guideUriComponent(folderId);
}

// --- title normaliser -------------------------------------------------------------------------

QString GuideText::nfc(const QString& text) {
    bool needed = false;
    for (const uint c : text.toUcs4())
        if ((c >= 0x1100 && c <= 0x11FF) || (c >= 0x0300 && c <= 0x036F)) needed = true;
    if (!needed) return text;

    static const QList<std::pair<uint, QString>> marks = {
        {0x0301, QStringLiteral("aáeéiíoóuúyýAÁEÉIÍOÓUÚYÝ")}, {0x0300, QStringLiteral("aàeèiìoòuùAÀEÈIÌOÒUÙ")},
        {0x0302, QStringLiteral("aâeêiîoôuûAÂEÊIÎOÔUÛ")},     {0x0308, QStringLiteral("aäeëiïoöuüyÿAÄEËIÏOÖUÜ")},
        {0x0303, QStringLiteral("aãnñoõAÃNÑOÕ")},             {0x0304, QStringLiteral("aāeēiīoōuūAĀEĒIĪOŌUŪ")},
        {0x0327, QStringLiteral("cçCÇ")},                     {0x0323, QStringLiteral("dḍhḥsṣtṭzẓDḌHḤSṢTṬZẒ")},
    };
    QList<uint> out;
    for (const uint c : text.toUcs4()) {
        if (!out.isEmpty()) {
            uint& p = out.last();
            if (p >= 0x1100 && p <= 0x1112 && c >= 0x1161 && c <= 0x1175) {
                p = 0xAC00 + ((p - 0x1100) * 21 + (c - 0x1161)) * 28;
                continue;
            }
            if (p >= 0xAC00 && p <= 0xD7A3 && (p - 0xAC00) % 28 == 0 && c >= 0x11A8 && c <= 0x11C2) {
                p = p + (c - 0x11A7);
                continue;
            }
            bool composed = false;
            for (const auto& [mark, pairs] : marks) {
                if (mark != c) continue;
                const QList<uint> units = pairs.toUcs4();
                for (qsizetype i = 0; i + 1 < units.size(); i += 2)
                    if (units.at(i) == p) {
                        p = units.at(i + 1);
                        composed = true;
                        break;
                    }
                break;
            }
            if (composed) continue;
        }
        out.append(c);
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(out.constData()), out.size());
}

} // namespace zelvora
