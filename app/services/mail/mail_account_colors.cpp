/*
 * Maps account ids to positions in a fixed list of ten colours and keeps that map in two stores.
 * One list of id and index pairs holds the state: load fills it, while of and assign extend it and
 * queue a save on a zero timer. The save turns the list into JSON, writes the preference, then the
 * database row. Call load before of or assign: on an empty list they hand out indexes from 0, and
 * the queued save can write that short list over the stored one.
 */
#include "services/mail/mail_account_colors.h"

#include "models/app_database.h"
#include "platform/preferences.h"
#include "repositories/mail_template_repository.h"

#include <QTimer>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>

namespace zelvora {

namespace {

using ColorAssignment = QList<std::pair<QString, int>>;

// Replaces the id's index in place, else adds it at the end.
void putColor(ColorAssignment& assignment, const QString& id, int index) {
    for (auto& entry : assignment)
        if (entry.first == id) {
            entry.second = index;
            return;
        }
    assignment.append({id, index});
}

// The stored object read leniently: entries that are not whole numbers are left out, negative
// ones fold into 0–9. None when the text is not a JSON object.
std::optional<ColorAssignment> colorsFromJson(const QString& text) {
    const QByteArray raw = text.toUtf8();
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(raw.constData(), raw.constData() + raw.size(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    ColorAssignment out;
    for (const auto& [key, value] : doc.items()) {
        long long whole = 0;
        if (value.is_number_integer()) {
            whole = value.get<long long>();
        } else if (value.is_number_float()) {
            const double d = value.get<double>();
            // Whole floats such as 3.0 count, 2.5 is skipped, and the 1e15 bound keeps the cast to
            // long long in range.
            if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e15) continue;
            whole = static_cast<long long>(d);
        } else {
            continue;
        }
        // C++ gives a negative remainder for a negative number, hence the added ten: -3 becomes
        // -3, then 7.
        const int index = int(((whole % 10) + 10) % 10);
        putColor(out, QString::fromStdString(key), index);
    }
    return out;
}

} // namespace

MailAccountColors& MailAccountColors::instance() {
    // Created on first use and never deleted, so its destructor does not run at process exit.
    static MailAccountColors* colors = new MailAccountColors;
    return *colors;
}

const QList<QColor>& MailAccountColors::palette() {
    // Stored indexes are positions in this list, so reordering it recolours saved accounts. The
    // remainders by ten elsewhere rely on its length.
    static const QList<QColor> colors = {
        QColor(0x15, 0x65, 0xC0), QColor(0x2E, 0x7D, 0x32), QColor(0xE6, 0x51, 0x00), QColor(0x6A, 0x1B, 0x9A),
        QColor(0x00, 0x83, 0x8F), QColor(0xC6, 0x28, 0x28), QColor(0x6D, 0x4C, 0x41), QColor(0x28, 0x35, 0x93),
        QColor(0xAD, 0x14, 0x57), QColor(0x82, 0x77, 0x17)};
    return colors;
}

void MailAccountColors::resetForTests() {
    _assignment.clear();
    _loaded = false;
}

int MailAccountColors::_indexOf(const QString& id) const {
    for (const auto& [key, index] : _assignment)
        if (key == id) return index;
    return -1;
}

QString MailAccountColors::_json() const {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    // ordered_json keeps insertion order, so the list order survives a save and a load.
    for (const auto& [id, index] : _assignment) out[id.toStdString()] = index;
    return QString::fromStdString(out.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

QCoro::Task<> MailAccountColors::load() {
    if (_loaded) co_return;
    try {
        if (const std::optional<QString> stored = Preferences::instance().getString(QString::fromLatin1(kPrefKey))) {
            if (const auto read = colorsFromJson(*stored)) {
                for (const auto& [id, index] : *read) putColor(_assignment, id, index);
            }
        }
    } catch (const std::exception&) {
        // An unreadable preference leaves the colours to the database copy.
    }
    // Runs after the preference because a readable row replaces the whole list instead of merging
    // into it.
    co_await _readShared();
    _loaded = true;
}

QCoro::Task<bool> MailAccountColors::_readShared() {
    try {
        if (!hasSessionDatabase()) co_return false;
        const std::optional<QString> row = MailTemplateRepository::instance().value(QString::fromLatin1(kRowKey));
        if (!row) co_return false;
        const std::optional<ColorAssignment> read = colorsFromJson(*row);
        // The comparison counts order too; true means the list was replaced, and no signal is
        // emitted for it.
        if (!read || *read == _assignment) co_return false;
        _assignment = *read;
        co_return true;
    } catch (const std::exception&) {
        co_return false;
    }
}

QColor MailAccountColors::of(const QString& accountId) {
    // An empty id gets the first colour without being recorded, so it uses up no index.
    if (accountId.isEmpty()) return palette().at(0);
    int index = _indexOf(accountId);
    if (index < 0) {
        index = _nextFree();
        _assignment.append({accountId, index});
        _startSave();
    }
    return palette().at(((index % 10) + 10) % 10);
}

void MailAccountColors::assign(const QStringList& accountIds) {
    bool changedAny = false;
    // Walks backwards so removeAt does not shift entries still to be visited. Removal comes first
    // to free indexes: with A=0, B=1, C=2 and the ids A, C, D, B goes and D gets 1.
    for (qsizetype i = _assignment.size() - 1; i >= 0; --i)
        if (!accountIds.contains(_assignment[i].first)) {
            _assignment.removeAt(i);
            changedAny = true;
        }
    for (const QString& id : accountIds) {
        if (_indexOf(id) >= 0) continue;
        _assignment.append({id, _nextFree()});
        changedAny = true;
    }
    if (!changedAny) return;
    _startSave();
    emit changed();
}

int MailAccountColors::_nextFree() const {
    for (int index = 0; index < 10; ++index) {
        bool held = false;
        for (const auto& entry : _assignment)
            if (entry.second == index) held = true;
        if (!held) return index;
    }
    // Reached when all ten indexes are held, so colours repeat: the eleventh account gets 0, the
    // twelfth 1.
    return int(_assignment.size() % 10);
}

// The JSON is built when the timer fires, so several accounts added in one pass all reach the
// first write.
void MailAccountColors::_startSave() {
    // Callers draw or react to a change; the writes wait for the event loop.
    QTimer::singleShot(0, this, [this] { _save(); });
}

QCoro::Task<> MailAccountColors::_savePrefs() {
    try {
        Preferences::instance().setString(QString::fromLatin1(kPrefKey), _json());
    } catch (const std::exception&) {
    }
    co_return;
}

QCoro::Task<> MailAccountColors::_save() {
    // _savePrefs swallows its own exceptions, so a failed preference write does not stop the row
    // from being written.
    co_await _savePrefs();
    try {
        if (!hasSessionDatabase()) co_return;
        const QString text = _json();
        MailTemplateRepository& rows = MailTemplateRepository::instance();
        const std::optional<QString> stored = rows.value(QString::fromLatin1(kRowKey));
        if (stored && *stored == text) co_return;
        rows.setValue(QString::fromLatin1(kRowKey), text);
    } catch (const std::exception&) {
    }
}

} // namespace zelvora
