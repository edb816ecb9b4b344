/*
 * Forms single CSV fields and appends finished lines to a usage log, creating the folder and the
 * header line when needed.
 */
#include "services/ai/usage/usage_csv.h"

#include "util/kill_point.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelvora {

QString usageCsvField(const QString& text) {
    QString out = text;
    // The apostrophe goes in before quoting, which would hide the first character: `=1,2` becomes
    // `"'=1,2"`.
    if (!out.isEmpty() && QStringLiteral("=+-@").contains(out.front())) out.prepend(u'\'');
    if (out.contains(u',') || out.contains(u'"') || out.contains(u'\n') || out.contains(u'\r'))
        out = u'"' + out.replace(QLatin1String("\""), QLatin1String("\"\"")) + u'"';
    return out;
}

bool appendUsageCsvLine(const QString& path, const QString& header, const QStringList& fields) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Asked before `open`, which creates the file. An empty file counts as fresh, so it still gets
    // its header.
    const bool fresh = !file.exists() || file.size() == 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    QByteArray bytes;
    if (fresh) bytes += header.toUtf8() + '\n';
    bytes += fields.join(u',').toUtf8() + '\n';
    killPoint("usage_csv.append");
    return file.write(bytes) == bytes.size();
}

} // namespace zelvora
