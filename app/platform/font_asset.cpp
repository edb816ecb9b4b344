#include "platform/font_asset.h"

#include "platform/asset_bundle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>

namespace zelvora {

namespace {

// Set by tests before any export runs; read from the font workers as well.
QMutex& fontFileSourceLock() {
    static QMutex lock;
    return lock;
}

FontFileSource& fontFileSource() {
    static FontFileSource source;
    return source;
}

} // namespace

QByteArray loadFontAsset(const QString& path) {
    if (auto bytes = AssetBundle::tryLoadBytes(path)) return *bytes;
    const QString name = path.section(QLatin1Char('/'), -1);
    // Matched by prefix, so the weight is lost: a missing "assets/fonts/NotoSansKR-Bold.ttf" is
    // served by NotoSerifKR-Regular.ttf. Names without one of these prefixes, such as
    // NotoSansThai.ttf, get NotoSans.ttf.
    const bool cjk = name.startsWith(QLatin1String("NotoSansKR")) ||
                     name.startsWith(QLatin1String("NotoSansSC")) ||
                     name.startsWith(QLatin1String("NotoSansJP"));
    return AssetBundle::loadBytes(cjk ? QStringLiteral("assets/fonts/NotoSerifKR-Regular.ttf")
                                      : QStringLiteral("assets/fonts/NotoSans.ttf"));
}

QString systemNotoFontPath(const QString& fileName) {
    // The Korean faces come from the CJK collections; the Japanese and Chinese names have no file
    // of their own there (the collection's Korean face already holds their common letters).
    static const QHash<QString, QString> files = {
        {QStringLiteral("NotoSansKR-Regular.ttf"), QStringLiteral("fonts/opentype/noto/NotoSansCJK-Regular.ttc")},
        {QStringLiteral("NotoSansKR-Bold.ttf"), QStringLiteral("fonts/opentype/noto/NotoSansCJK-Bold.ttc")},
        {QStringLiteral("NotoSans.ttf"), QStringLiteral("fonts/truetype/noto/NotoSans-Regular.ttf")},
        {QStringLiteral("NotoSansArabic.ttf"), QStringLiteral("fonts/truetype/noto/NotoSansArabic-Regular.ttf")},
        {QStringLiteral("NotoSansHebrew.ttf"), QStringLiteral("fonts/truetype/noto/NotoSansHebrew-Regular.ttf")},
        {QStringLiteral("NotoSansThai.ttf"), QStringLiteral("fonts/truetype/noto/NotoSansThai-Regular.ttf")},
        {QStringLiteral("NotoSansDevanagari.ttf"), QStringLiteral("fonts/truetype/noto/NotoSansDevanagari-Regular.ttf")},
        {QStringLiteral("NotoSansBengali.ttf"), QStringLiteral("fonts/truetype/noto/NotoSansBengali-Regular.ttf")},
        {QStringLiteral("NotoSansTamil.ttf"), QStringLiteral("fonts/truetype/noto/NotoSansTamil-Regular.ttf")},
        {QStringLiteral("NotoSansEthiopic.ttf"), QStringLiteral("fonts/truetype/noto/NotoSansEthiopic-Regular.ttf")},
        {QStringLiteral("NotoSansMyanmar.ttf"), QStringLiteral("fonts/truetype/noto/NotoSansMyanmar-Regular.ttf")},
        {QStringLiteral("NotoSansKhmer.ttf"), QStringLiteral("fonts/truetype/noto/NotoSansKhmer-Regular.ttf")},
        {QStringLiteral("NotoSansSinhala.ttf"), QStringLiteral("fonts/truetype/noto/NotoSansSinhala-Regular.ttf")},
        {QStringLiteral("NotoSerifTibetan.ttf"), QStringLiteral("fonts/truetype/noto/NotoSerifTibetan-Regular.ttf")},
    };
    const QString rel = files.value(fileName);
    // A name outside the table, such as "NotoSansJP-Regular.ttf", ends here without touching the
    // disk.
    if (rel.isEmpty()) return {};
    QStringList bases = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // The usual system folders come last, so they are searched even when the platform's list
    // leaves them out, and a file in an earlier folder wins. A folder listed twice costs just one
    // more lookup.
    bases << QStringLiteral("/usr/local/share") << QStringLiteral("/usr/share");
    for (const QString& base : bases) {
        const QString candidate = QDir(base).filePath(rel);
        if (QFileInfo(candidate).isFile()) return candidate;
    }
    return {};
}

void setFontFileSourceForTests(FontFileSource source) {
    QMutexLocker locked(&fontFileSourceLock());
    fontFileSource() = std::move(source);
}

std::optional<QByteArray> loadFontFile(const QString& fileName) {
    // The function is copied under the lock and called after its release: a slow source does not
    // hold up other workers, and one that sets a new source does not deadlock on this
    // non-recursive mutex.
    FontFileSource source;
    {
        QMutexLocker locked(&fontFileSourceLock());
        source = fontFileSource();
    }
    // The test source's answer is final: an empty optional from it does not fall through to the
    // assets.
    if (source) return source(fileName);
    try {
        return loadFontAsset(QStringLiteral("assets/fonts/") + fileName);
    } catch (const std::exception&) {
        // Neither the asset nor its stand-in: the machine's own Noto file, when there is one.
    }
    if (const QString system = systemNotoFontPath(fileName); !system.isEmpty()) {
        QFile f(system);
        if (f.open(QIODevice::ReadOnly)) {
            QByteArray bytes = f.readAll();
            // An empty read counts as no font, so callers never get an empty array from the
            // machine's file.
            if (!bytes.isEmpty()) return bytes;
        }
    }
    return std::nullopt;
}

} // namespace zelvora
