#include "services/records/j_entry.h"

#include "util/json_text.h"
#include "services/settings/l10n_service.h"
#include "util/state_error.h"
#include "util/js_text.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace zelvora {

namespace {

[[noreturn]] void badEntry(const char* key) {
    throw StateError(L10nService::instance().tr(QStringLiteral("pilEntryBadValue")) + QStringLiteral(": ") +
                     QString::fromLatin1(key));
}

// As the journal was written: an absent value reads "null".
QString idText(const nlohmann::ordered_json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || it->is_null()) return QStringLiteral("null");
    return JsonText::of(*it);
}


} // namespace

bool isPlainFileName(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

JEntry JEntry::from(const nlohmann::ordered_json& j) {
    if (!j.is_object()) badEntry("entry");
    JEntry e;
    e.id = idText(j, "i");
    e.placeId = idText(j, "p");
    e.kind = idText(j, "k");
    e.text = JsonText::field(j, "t");
    e.when = JsonText::field(j, "w");
    e.period = JsonText::field(j, "pd");
    if (const auto f = j.find("f"); f != j.end() && !f->is_null()) {
        if (!f->is_string()) badEntry("f");
        e.file = JsonText::qstr(f->get_ref<const std::string&>());
    }
    const auto s = j.find("s");
    if (s == j.end() || !s->is_number()) badEntry("s");
    const double t = s->get<double>();
    if (!std::isfinite(t)) badEntry("s");
    e.time = s->is_number_integer() ? s->get<qint64>() : qint64(std::trunc(t));
    return e;
}

nlohmann::ordered_json JEntry::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["i"] = id.toStdString();
    j["p"] = placeId.toStdString();
    j["k"] = kind.toStdString();
    j["t"] = text.toStdString();
    j["f"] = file ? nlohmann::ordered_json(file->toStdString()) : nlohmann::ordered_json();
    j["s"] = time;
    if (!when.isEmpty()) j["w"] = when.toStdString();
    if (!period.isEmpty()) j["pd"] = period.toStdString();
    return j;
}

QString JEntry::whenShown() const {
    const QString w = when.trimmed();
    if (!w.isEmpty()) return w;
    const QDate d = QDateTime::fromMSecsSinceEpoch(time).toLocalTime().date();
    return QString::number(d.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(d.month(), 2, 10, QLatin1Char('0')) +
           QLatin1Char('-') + QStringLiteral("%1").arg(d.day(), 2, 10, QLatin1Char('0'));
}

qint64 JEntry::sortKey() const {
    static const QRegularExpression re(QLatin1Char('^') + jsSpaceClass() +
                                       QStringLiteral("*(-?[0-9]{1,4})(?:[-./ ]+([0-9]{1,2}))?(?:[-./ ]+([0-9]{1,2}))?"));
    const QRegularExpressionMatch m = re.match(whenShown());
    if (!m.hasMatch()) return 0;
    const qint64 y = m.captured(1).toLongLong();
    const qint64 mo = m.captured(2).isEmpty() ? 0 : m.captured(2).toLongLong();
    const qint64 d = m.captured(3).isEmpty() ? 0 : m.captured(3).toLongLong();
    return y * 10000 + mo * 100 + d;
}

} // namespace zelvora
