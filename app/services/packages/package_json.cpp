/*
 * Builds the size limits for package JSON and turns a reader fault into a localised clause. The
 * limits are one shared table, which `reason` also consults, so the cap a message names is the cap
 * the reader applied.
 */
#include "services/packages/package_json.h"

#include "services/settings/l10n_service.h"
#include "util/debug_log.h"

namespace zelvora {

const JsonReader::Limits& PackageJson::limits() {
    // Built on the first call and shared from then on. The language makes this initialisation
    // thread-safe, which matters because box heads are parsed on a worker.
    static const JsonReader::Limits l = [] {
        JsonReader::Limits out;
        out.maxText = kTextBytes;
        out.maxKey = kNameBytes;
        for (const char* key :
             {"code", "titleEn", "titleKo", "title", "collection", "author", "authorName", "author_name", "name",
              "label", "number", "num", "book", "bookTitleKo", "bookTitleEn", "fieldName", "field", "kind", "sid",
              "uid", "status", "date", "at", "decided_at", "changedAt", "updatedAt", "createdAt", "exportedAt",
              "location", "path", "pdfName", "word", "c", "l", "app", "origin", "version", "id", "para"})
            out.textByKey.emplace(key, kNameBytes);
        out.textByKey.emplace("displaySettings", kSettingsBytes);
        return out;
    }();
    return l;
}

QString PackageJson::reason(JsonReader::Fault fault, const std::string& detail) {
    auto& l10n = L10nService::instance();
    using Fault = JsonReader::Fault;
    switch (fault) {
    case Fault::none:
        return {};
    case Fault::tooDeep:
        return l10n.t(QStringLiteral("jsonFaultTooDeep"), {{QStringLiteral("n"), limits().maxDepth}});
    case Fault::numberOutOfRange:
        return l10n.tr(QStringLiteral("jsonFaultNumber"));
    case Fault::textTooLong: {
        const QString field = QString::fromStdString(detail);
        const auto it = limits().textByKey.find(detail);
        // An empty `detail` takes the key cap, and a listed field takes its own. With "titleEn"
        // the message says 4, with "displaySettings" 1024, and with an unlisted field 512, all in
        // KB.
        const std::size_t cap = detail.empty() ? limits().maxKey : it != limits().textByKey.end() ? it->second : limits().maxText;
        return l10n.t(QStringLiteral("jsonFaultTextTooLong"),
                      {{QStringLiteral("field"), field}, {QStringLiteral("n"), qulonglong(cap / 1024)}});
    }
    case Fault::syntax:
        break;
    }
    // Only the syntax fault reaches this point, as the other cases have returned.
    debugLog("JSON", QStringLiteral("syntax: %1").arg(QString::fromStdString(detail)));
    return l10n.tr(QStringLiteral("jsonFaultSyntax"));
}

} // namespace zelvora
