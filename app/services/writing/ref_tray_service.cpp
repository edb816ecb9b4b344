/*
 * Holds the reference cards collected for writing and keeps them in two stores under one key: the
 * shared list store and a preference. Loading prefers the shared copy and falls back to the
 * preference. An edit changes `_cards`, emits changed() and calls _save(), which writes both
 * stores before announcing the change. _reloadShared() takes over changes made to the shared list
 * elsewhere, and `_putting` with `_lastSharedText` keeps it from reacting to the tray's own
 * writes. The functions at the end hold application-wide values and requests that listeners can
 * watch.
 */
#include "services/writing/ref_tray_service.h"

#include "platform/preferences.h"
#include "util/json_text.h"
#include "services/sync/adapters/list_db_sync_service.h"
#include "util/debug_log.h"
#include "util/iso_time.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

const QString kKey = QStringLiteral("ref_tray_cards_v1");

// One thread for the tray's preference writes, never waiting behind the shared pool's jobs.
QThreadPool& trayPrefsWriter() {
    static QThreadPool pool;
    // The comma expression runs setMaxThreadCount() once, during the static's initialisation. A
    // single thread makes queued writes run one after another, so an older text cannot land after
    // a newer one.
    static const bool once = (pool.setMaxThreadCount(1), true);
    Q_UNUSED(once);
    return pool;
}

// A text member: absent or null leaves `out` alone, a text sets it, anything else is a wrong type.
bool textMember(const Json& obj, const char* name, QString& out) {
    const auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return true;
    if (!it->is_string()) return false;
    out = JsonText::qstr(it->get_ref<const std::string&>());
    return true;
}

// The cards of a stored text: nothing when it is not a JSON list or holds a card it cannot read.
std::optional<QList<RefCard>> decodeCards(const QString& text) {
    const Json root = JsonText::parse(text);
    if (!root.is_array()) return std::nullopt;
    QList<RefCard> cards;
    for (const Json& item : root) {
        // Elements that are not objects are skipped, but one unreadable card rejects the whole
        // text, so a partly read list never replaces the tray's cards.
        if (!item.is_object()) continue;
        auto card = RefCard::fromJson(item);
        if (!card) return std::nullopt;
        cards << *card;
    }
    return cards;
}

std::optional<QString> sharedCopy() {
    try {
        return ListDbSyncService::instance().get(kKey);
    } catch (...) {
        // A failing store counts as having no copy, which sends load() on to the preference.
        return std::nullopt;
    }
}
} // namespace

std::optional<RefCard> RefCard::fromJson(const Json& obj) {
    if (!obj.is_object()) return std::nullopt;
    RefCard c;
    if (!textMember(obj, "text", c.text) || !textMember(obj, "source", c.source)) return std::nullopt;
    const auto full = obj.find("fullSource");
    if (full == obj.end() || full->is_null()) {
        // Cards without a full source take the short one. An explicit empty text is kept as it is.
        c.fullSource = c.source;
    } else if (!textMember(obj, "fullSource", c.fullSource)) {
        return std::nullopt;
    }
    if (!textMember(obj, "kind", c.kind) || !textMember(obj, "textEn", c.textEn)) return std::nullopt;

    const auto images = obj.find("imagePaths");
    if (images != obj.end() && !images->is_null()) {
        if (!images->is_array()) return std::nullopt;
        for (const Json& p : *images)
            c.imagePaths << JsonText::of(p);
    }

    QString at;
    if (!textMember(obj, "at", at)) return std::nullopt;
    c.at = parseIsoTime(at).toLocalTime();
    // A missing or unparseable time becomes the present one, while a value of the wrong type has
    // already rejected the card.
    if (!c.at.isValid()) c.at = QDateTime::currentDateTime();
    return c;
}

Json RefCard::toJson() const {
    // Starting from an explicit array makes a card without images write "[]"; a default Json value
    // would write null.
    Json images = Json::array();
    for (const QString& p : imagePaths)
        images.push_back(JsonText::str(p));
    Json o{{"text", JsonText::str(text)},
           {"source", JsonText::str(source)},
           {"fullSource", JsonText::str(fullSource)},
           {"kind", JsonText::str(kind)},
           {"imagePaths", std::move(images)},
           {"at", JsonText::str(isoTime(at))}};
    // The other members are written even when empty; this one is added only when it has a text.
    if (!textEn.isEmpty()) o["textEn"] = JsonText::str(textEn);
    return o;
}

RefTrayService& RefTrayService::instance() {
    static RefTrayService tray;
    return tray;
}

void RefTrayService::load() {
    if (_loaded) return;
    _loaded = true;
    try {
        std::optional<QString> text = sharedCopy();
        if (!text || text->isEmpty()) text = Preferences::instance().getString(kKey);
        // Connecting comes before the early returns below, so a tray that finds nothing stored
        // still picks up cards arriving later. The flag prevents a second connection, which would
        // run every reload twice.
        if (!_listening) {
            _listening = true;
            connect(&ListDbSyncService::instance(), &ListDbSyncService::changed, this,
                    &RefTrayService::_reloadShared);
        }
        if (!text || text->isEmpty()) return;
        auto cards = decodeCards(*text);
        if (!cards) return;
        _cards = *cards;
        _cardTexts.clear();
        emit changed();
    } catch (const std::exception& e) {
        debugLog("TRAY", QStringLiteral("load failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

void RefTrayService::add(const RefCard& card) {
    // The stored card is built afresh from the trimmed texts and the time. The given card's kind
    // and image paths are not carried over; those members keep the defaults of RefCard.
    RefCard c;
    c.text = card.text.trimmed();
    if (c.text.isEmpty()) return;
    c.source = card.source.trimmed();
    c.fullSource = card.fullSource.trimmed();
    if (c.fullSource.isEmpty()) c.fullSource = c.source;
    c.textEn = card.textEn.trimmed();
    // A `textEn` that merely repeats the text is dropped, so toJson() leaves it out too.
    if (c.textEn == c.text) c.textEn.clear();
    c.at = card.at.isValid() ? card.at : QDateTime::currentDateTime();
    // Appending leaves earlier positions alone, so the cached card texts stay valid and _save()
    // only has to add the new one.
    _cards.append(c);
    _tellListener(c);
    emit changed();
    _save();
}

void RefTrayService::_tellListener(const RefCard& card) {
    if (!_listener) return;
    // The card is already in the list, so a listener's exception is logged and the signal and save
    // still follow.
    try {
        _listener->cardAdded(card);
    } catch (const std::exception& e) {
        debugLog("TRAY", QStringLiteral("added hook failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

void RefTrayService::addMany(const QList<Record>& records) {
    bool appended = false;
    for (const Record& r : records) {
        const QString text = r.text.trimmed();
        const QString source = r.source.trimmed();
        QString full = r.fullSource.trimmed();
        if (full.isEmpty()) full = source;
        // A record can give several cards: one for its text and one for each non-blank image path.
        // Text "A" with two paths gives three, all with the same sources.
        if (!text.isEmpty()) {
            RefCard c;
            c.text = text;
            c.source = source;
            c.fullSource = full;
            c.at = QDateTime::currentDateTime();
            _cards.append(c);
            _tellListener(c);
            appended = true;
        }
        for (const QString& path : r.imagePaths) {
            if (path.trimmed().isEmpty()) continue;
            RefCard c;
            c.source = source;
            c.fullSource = full;
            c.imagePaths = {path};
            c.at = QDateTime::currentDateTime();
            // Image cards have no text and are not reported to the listener.
            _cards.append(c);
            appended = true;
        }
    }
    // The whole batch shares one signal and one save; a batch that yields no card causes neither.
    if (!appended) return;
    emit changed();
    _save();
}

void RefTrayService::clear() {
    _cards.clear();
    _cardTexts.clear();
    emit changed();
    // This stores "[]", which is not an empty text, so a later load or reload reads it as an
    // emptied list rather than a missing copy.
    _save();
}

int RefTrayService::gemIndexOf(const QString& text) const {
    const QString wanted = text.trimmed();
    // Image cards have empty texts, so a blank search must not match them.
    if (wanted.isEmpty()) return -1;
    for (int i = 0; i < _cards.size(); ++i)
        if (_cards[i].kind == QLatin1String("collect") && _cards[i].text.trimmed() == wanted) return i;
    return -1;
}

void RefTrayService::toggleGem(const RefCard& card) {
    // Only the first match is removed, so a text collected twice needs two toggles to disappear. A
    // blank text finds nothing and goes to add(), which ignores it.
    const int at = gemIndexOf(card.text);
    if (at < 0)
        add(card);
    else
        removeAt(at);
}

void RefTrayService::removeAt(int index) {
    if (index < 0 || index >= _cards.size()) return;
    _cards.removeAt(index);
    // The cached texts may cover only the first cards. With 5 cards and 3 texts, removing index 1
    // leaves 4 and 2, still in step; removing index 4 leaves the texts alone.
    if (index < _cardTexts.size()) _cardTexts.removeAt(index);
    emit changed();
    _save();
}

void RefTrayService::_reloadShared() {
    if (_putting) return;
    try {
        const std::optional<QString> text = sharedCopy();
        if (!text || text->isEmpty()) {
            // The shared row is missing or empty while the tray has cards, so they are written
            // back instead of being dropped. This waits until the store is ready.
            if (!_cards.isEmpty() && ListDbSyncService::instance().isReady()) _save();
            return;
        }
        if (*text == _lastSharedText) return;
        // Remembered before decoding, so an unreadable text is tried once and not again at each
        // further change signal.
        _lastSharedText = *text;
        auto cards = decodeCards(*text);
        if (!cards) return;
        _cards = *cards;
        _cardTexts.clear();
        try {
            // The preference takes the shared text as received, so the fallback copy follows. A
            // failure here does not stop the cards from being shown.
            Preferences::instance().setString(kKey, *text);
        } catch (...) {
        }
        emit changed();
    } catch (const std::exception& e) {
        debugLog("TRAY", QStringLiteral("reload failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
}

void RefTrayService::_save() {
    QString text;
    try {
        // Cards keep their compact text from save to save; the list's is theirs joined.
        if (_cardTexts.size() > _cards.size()) _cardTexts.clear();
        // Only cards without a cached text are serialised: with 100 cards and 99 texts, one is.
        // This relies on the texts matching the first cards in order, which is why replacing or
        // clearing the list also clears them.
        for (qsizetype i = _cardTexts.size(); i < _cards.size(); ++i)
            _cardTexts.append(JsonText::dump(_cards[i].toJson()));
        text = QLatin1Char('[') + _cardTexts.join(QLatin1Char(',')) + QLatin1Char(']');
    } catch (const std::exception& e) {
        debugLog("TRAY", QStringLiteral("save failed: error=%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    // The two stores each flush to the disk: the preference's file is written on a thread of its
    // own while the table's row is written here. Nothing else touches the preferences meanwhile,
    // and the list store's listeners hear of the change once both are stored.
    Preferences& prefs = Preferences::instance();
    // The text is captured by value because the job runs on another thread. Errors come back as a
    // message, empty on success, so this thread does the logging.
    QFuture<QString> prefsSaved = QtConcurrent::run(&trayPrefsWriter(), [&prefs, text]() -> QString {
        try {
            prefs.setString(kKey, text);
            return {};
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
    });
    // Set before the put, so a change signal raised while storing finds the same text and
    // _reloadShared() ignores it.
    _lastSharedText = text;
    ListDbSyncService& lists = ListDbSyncService::instance();
    // A store that binds again first tells its listeners at once, and they may read preferences.
    if (!lists.isReady()) prefsSaved.waitForFinished();
    const bool put = lists.putUnannounced(kKey, text);
    // result() blocks until the preference write has ended, so listeners called by announce() do
    // not run alongside it.
    if (const QString error = prefsSaved.result(); !error.isEmpty())
        debugLog("TRAY", QStringLiteral("save failed: error=%1").arg(error));
    // Without a stored row there is nothing to announce; the preference write has been attempted
    // all the same.
    if (!put) return;
    // Our own write comes back as a change of the store; there is nothing to take from it.
    _putting = true;
    try {
        lists.announce();
    } catch (const std::exception& e) {
        debugLog("TRAY", QStringLiteral("save failed: error=%1").arg(QString::fromUtf8(e.what())));
    }
    // Reset after a logged failure too; left set, it would make the tray ignore every later shared
    // change.
    _putting = false;
}

ValueNotifier<RefTrayService*>& activeTrayTarget() {
    static ValueNotifier<RefTrayService*> holder(nullptr);
    return holder;
}

RefTrayService& activeTray() {
    RefTrayService* target = activeTrayTarget().value();
    // A null target means no tray was chosen, so callers get the default one and need no null
    // check.
    return target ? *target : refTray();
}

ValueNotifier<QString>& appModeNotifier() {
    static ValueNotifier<QString> mode(QStringLiteral("reader"));
    return mode;
}

ValueNotifier<std::optional<QString>>& insertIntoEditorRequest() {
    // Starts without a value, meaning no request is pending; the two document requests below start
    // the same way, each in its own holder.
    static ValueNotifier<std::optional<QString>> request;
    return request;
}

ValueNotifier<std::optional<DocumentRequest>>& refTrayOpenRequest() {
    static ValueNotifier<std::optional<DocumentRequest>> request;
    return request;
}

ValueNotifier<std::optional<DocumentRequest>>& openEditorFileRequest() {
    static ValueNotifier<std::optional<DocumentRequest>> request;
    return request;
}

} // namespace zelvora
