#include "services/records/chronology_docs.h"

#include "db/database.h"
#include "platform/asset_bundle.h"
#include "util/json_text.h"
#include "services/research/research_db_hub.h"
#include "services/shell/shell_opener.h"

#include <QSet>

namespace zelvora {

const QStringList& ChronologyDocs::tracks() {
    static const QStringList t = {
        QStringLiteral("단노르 생애"),     QStringLiteral("오케브 생애"),     QStringLiteral("솔바르 생애"),
        QStringLiteral("메로넬 생애"),     QStringLiteral("솔바르의 저작"),   QStringLiteral("세계 타비르 역사"),
        QStringLiteral("한국 타비르 역사"), QStringLiteral("신앙의 영웅"),
    };
    return t;
}

QString ChronologyDocs::koreaTrack() {
    return QStringLiteral("한국 타비르 역사");
}

std::optional<QString> ChronologyDocs::builtInText() {
    const std::optional<QByteArray> bytes = AssetBundle::tryLoadBytes(builtInAsset);
    if (!bytes) return std::nullopt;
    return QString::fromUtf8(*bytes);
}

std::optional<QString> ChronologyDocs::researchText(const QStringList& tracks) {
    nlohmann::ordered_json events = nlohmann::ordered_json::array();
    nlohmann::ordered_json stories = nlohmann::ordered_json::array();
    nlohmann::ordered_json placeMaps = nlohmann::ordered_json::object();
    nlohmann::ordered_json personTags = nlohmann::ordered_json::object();
    QSet<QString> seen;
    bool any = false;
    QString eventSql = QStringLiteral("SELECT id, json FROM rs_event WHERE deleted = 0");
    QVariantList eventArgs;
    if (!tracks.isEmpty()) {
        QStringList marks;
        for (const QString& t : tracks) {
            marks << QStringLiteral("?");
            eventArgs << t;
        }
        eventSql += QStringLiteral(" AND track IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    const auto take = [&seen](Database& db, const QString& sql, const QVariantList& args, const QString& prefix,
                              nlohmann::ordered_json& into) {
        db.forEach(sql, args, [&](const SqlCursor& c) {
            const QString key = prefix + c.text(0);
            if (seen.contains(key)) return;
            seen.insert(key);
            into.push_back(JsonText::parse(c.isNull(1) ? QString() : c.text(1)));
        });
    };
    for (const RdbFile& f : ResearchDbHub::instance().onFiles()) {
        if (!f.isResearch() || !f.handle) continue;
        any = true;
        Database& db = *f.handle;
        take(db, eventSql, eventArgs, QStringLiteral("e:"), events);
        take(db, QStringLiteral("SELECT id, json FROM rs_story WHERE deleted = 0"), {}, QStringLiteral("s:"), stories);
        if (db.tableExists(QStringLiteral("rs_place_map"))) {
            db.forEach(QStringLiteral("SELECT name, latlng FROM rs_place_map"), {}, [&](const SqlCursor& c) {
                const std::string name = c.text(0).toStdString();
                if (!placeMaps.contains(name)) placeMaps[name] = c.text(1).toStdString();
            });
        }
        if (db.tableExists(QStringLiteral("rs_person_tag"))) {
            db.forEach(QStringLiteral("SELECT name, tags FROM rs_person_tag"), {}, [&](const SqlCursor& c) {
                const std::string name = c.text(0).toStdString();
                if (personTags.contains(name)) return;
                const QString stored = c.text(1);
                const nlohmann::ordered_json decoded = JsonText::parse(stored);
                personTags[name] = decoded.is_string() ? decoded : JsonText::str(stored);
            });
        }
    }
    if (!any) return std::nullopt;
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["events"] = std::move(events);
    doc["stories"] = std::move(stories);
    doc["placeMaps"] = std::move(placeMaps);
    doc["personTags"] = std::move(personTags);
    doc["rdb"] = true;
    return JsonText::dump(doc);
}

void ChronologyDocs::ensureHub() {
    ResearchDbHub& hub = ResearchDbHub::instance();
    if (hub.hubFolder()) return;
    hub.init(ShellOpener::documentsFolderOrPlatform());
}

QHash<QString, QString>& ChronologyDocs::alias() {
    static QHash<QString, QString> a;
    return a;
}

} // namespace zelvora
