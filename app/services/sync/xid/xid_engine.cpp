/*
 * Keeps the state of partnerships and shares in the database, and folds the share rows a partner
 * sends into the local ones. Methods that take a partner ID normalise it, read the stored row, and
 * return early when its status or ownership does not fit the step. What they write is a partial
 * row, followed by the change callback. A share has two halves, the owner's state and the
 * receiver's answer; the local operations change this side's half, while the merge takes the other
 * half from the partner. The offer counter tells a repeated offer from one already seen.
 */
#include "services/sync/xid/xid_engine.h"

#include "models/app_database.h"
#include "services/sync/sync_crypto.h"
#include "util/crypto/crypto.h"
#include "util/js_text.h"
#include "util/json_text.h"

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// The first two are owner states of a share and the next four are receiver states. The declined
// text also serves as a partner status.
const QString kOffered = QStringLiteral("offered");
const QString kStopped = QStringLiteral("stopped");
const QString kPending = QStringLiteral("pending");
const QString kAccepted = QStringLiteral("accepted");
const QString kDeclined = QStringLiteral("declined");
const QString kGone = QStringLiteral("gone");

// A missing count, a text such as "3" or a fraction such as 2.5 reads as 0, so a malformed row
// still merges.
qint64 mergeCount(const Json& row, const char* key) {
    const Json* v = JsonText::member(row, key);
    if (!v || !v->is_number_integer()) return 0;
    return JsonText::saturatedInt(*v).value_or(0);
}

} // namespace

// The group tag is computed from the normalised member, not from the argument, so _myId has to
// stay declared before _myGroupTag in the class: members are initialised in declaration order.
XidEngine::XidEngine(std::shared_ptr<AppDatabase> db, std::shared_ptr<SyncStore> store, const QString& myId,
                     const QString& myName, const QString& deviceId, const QString& deviceName)
    : _db(std::move(db)), _store(std::move(store)), _myId(SyncCrypto::normalizeId(myId)),
      _myGroupTag(SyncCrypto::groupTag(_myId)), _deviceId(deviceId), _deviceName(deviceName) {
    _myName = jsTrimmed(myName);
    if (_myName.isEmpty()) _myName = _myId;
}

QString XidEngine::_norm(const QString& id) {
    return SyncCrypto::normalizeId(id);
}

QString XidEngine::_str(const Json& object, const char* key) {
    const Json* v = JsonText::member(object, key);
    return v && v->is_string() ? JsonText::qstr(v->get_ref<const std::string&>()) : QString();
}

void XidEngine::_changed() {
    if (onChanged) onChanged();
}

// The private key is blanked because the pair key is now stored, and the callback comes last so
// that a listener finds both writes done.
void XidEngine::_becomeOk(const QString& pid, const QString& name, const QString& key, const QString& theirPub) {
    XidPartnerWrite w;
    w.name = name;
    w.status = QStringLiteral("ok");
    w.key = key;
    w.myPriv = QString();
    w.theirPub = theirPub;
    Xid::putPartner(*_db, pid, w);
    // A new partnership: what proved the old one's end is no longer needed.
    Xid::putEndedKey(pid, QString());
    _changed();
}

std::optional<QString> XidEngine::request(const QString& profileId) {
    const QString pid = _norm(profileId);
    if (!SyncCrypto::validId(pid)) return QStringLiteral("bad");
    if (pid == _myId) return QStringLiteral("self");
    const std::optional<XidPartner> row = Xid::partner(*_db, pid);
    if (row && row->status == u"ok") return std::nullopt;
    // Both users asked for each other, so the waiting request is accepted and no second one is
    // written.
    if (row && row->status == u"incoming") {
        accept(pid);
        return std::nullopt;
    }
    // Asking again while a request is still open replaces the stored key pair with a new one.
    const XidKeyPair pair = Xid::newKeyPair();
    XidPartnerWrite w;
    w.status = QStringLiteral("requested");
    w.key = QString();
    w.myPriv = pair.priv;
    w.myPub = pair.pub;
    w.theirPub = QString();
    Xid::putPartner(*_db, pid, w);
    _changed();
    return std::nullopt;
}

// Works only on an incoming request that brought a public key. A fresh key pair is combined with
// that key into the pair key; on a false return nothing was written.
bool XidEngine::accept(const QString& partner) {
    const QString pid = _norm(partner);
    const std::optional<XidPartner> row = Xid::partner(*_db, pid);
    if (!row || row->status != u"incoming" || row->theirPub.isEmpty()) return false;
    const XidKeyPair pair = Xid::newKeyPair();
    QString key;
    try {
        key = Xid::pairKey(_myId, pid, pair.priv, pair.pub, row->theirPub);
    } catch (const crypto::CryptoError&) {
        // A request whose key gives no secret can never become a partnership.
        return false;
    }
    XidPartnerWrite w;
    w.status = QStringLiteral("ok");
    w.key = key;
    w.myPriv = QString();
    // The public half stays in the row, while the private half is dropped once the pair key
    // exists.
    w.myPub = pair.pub;
    Xid::putPartner(*_db, pid, w);
    // A new partnership: what proved the old one's end is no longer needed.
    Xid::putEndedKey(pid, QString());
    _changed();
    return true;
}

void XidEngine::decline(const QString& partner) {
    const QString pid = _norm(partner);
    const std::optional<XidPartner> row = Xid::partner(*_db, pid);
    if (!row) return;
    // Kept apart so that the partner can still be shown proof that this side ended it.
    if (!row->key.isEmpty()) Xid::putEndedKey(pid, row->key);
    XidPartnerWrite w;
    w.status = kDeclined;
    w.key = QString();
    w.myPriv = QString();
    Xid::putPartner(*_db, pid, w);
    _changed();
}

void XidEngine::remove(const QString& partner) {
    const QString pid = _norm(partner);
    const std::optional<XidPartner> row = Xid::partner(*_db, pid);
    if (!row) return;
    if (!row->key.isEmpty()) Xid::putEndedKey(pid, row->key);
    XidPartnerWrite w;
    w.status = QStringLiteral("removed");
    w.key = QString();
    w.myPriv = QString();
    Xid::putPartner(*_db, pid, w);
    // Only this side's half of each share is closed: own shares stop being offered, received ones
    // become declined.
    for (const XidShare& s : Xid::shares(*_db, pid)) {
        XidShareWrite sw;
        if (s.mine)
            sw.ownerState = kStopped;
        else
            sw.recvState = kDeclined;
        Xid::putShare(*_db, s.folderUid, s.mine, pid, sw);
    }
    _changed();
}

void XidEngine::offer(const QString& partner, const QString& uid, const QString& title) {
    const QString pid = _norm(partner);
    const std::optional<XidShare> old = Xid::share(*_db, pid, uid);
    // A uid received from this partner cannot be offered back to it.
    if (old && !old->mine) return;
    XidShareWrite w;
    w.title = title;
    w.ownerState = kOffered;
    // Only a first offer sets the answer to pending; offering again leaves the stored answer
    // alone.
    if (!old) w.recvState = kPending;
    // The counter goes 1, 2, 3 with each offer, which lets the receiver recognise a new offer of
    // an item it has lost.
    w.sent = old ? old->sent + 1 : 1;
    Xid::putShare(*_db, uid, true, pid, w);
    _changed();
}

void XidEngine::stopOffer(const QString& partner, const QString& uid) {
    const QString pid = _norm(partner);
    const std::optional<XidShare> old = Xid::share(*_db, pid, uid);
    if (!old || !old->mine) return;
    // The counter is not touched, so a later offer continues from it.
    XidShareWrite w;
    w.ownerState = kStopped;
    Xid::putShare(*_db, uid, true, pid, w);
    _changed();
}

// Applies to received shares only. An earlier answer may be replaced, as the current one is not
// checked.
void XidEngine::answer(const QString& partner, const QString& uid, bool accept) {
    const QString pid = _norm(partner);
    const std::optional<XidShare> old = Xid::share(*_db, pid, uid);
    if (!old || old->mine) return;
    XidShareWrite w;
    w.recvState = accept ? kAccepted : kDeclined;
    Xid::putShare(*_db, uid, false, pid, w);
    _changed();
}

QList<XidShare> XidEngine::pendingOffers(const QString& partner) {
    QList<XidShare> out;
    for (const XidShare& s : Xid::shares(*_db, _norm(partner)))
        if (!s.mine && s.ownerState == kOffered && s.recvState == kPending) out.append(s);
    return out;
}

// "mine" is written from this side's view, so the reader takes it the other way round: a true
// value means the share is received there.
Json XidEngine::_shareRows(const QList<XidShare>& rows) {
    Json out = Json::array();
    for (const XidShare& s : rows)
        out.push_back(Json{{"f", s.folderUid.toStdString()},
                           {"t", s.title.toStdString()},
                           {"mine", s.mine},
                           {"os", s.ownerState.toStdString()},
                           {"rs", s.recvState.toStdString()},
                           {"n", s.sent}});
    return out;
}

int XidEngine::_mergeShares(const QString& partner, const Json& rows) {
    const QString pid = _norm(partner);
    if (!rows.is_array()) return 0;
    bool changed = false;
    int newOffers = 0;
    for (const Json& r : rows) {
        if (!r.is_object()) continue;
        const QString uid = _str(r, "f");
        if (uid.isEmpty()) continue;
        // Read anew for every row, so a uid listed twice is compared the second time with what the
        // first one stored.
        const std::optional<XidShare> o = Xid::share(*_db, pid, uid);
        const Json* mine = JsonText::member(r, "mine");
        if (mine && mine->is_boolean() && mine->get<bool>()) {
            // The partner owns it: here it is received. An own share of the same uid stays.
            if (o && o->mine) continue;
            // Any state other than offered, a missing one included, counts as stopped.
            const QString s = _str(r, "os") == kOffered ? kOffered : kStopped;
            // Compared as it would be stored, so a title that only differs by what is cut away
            // is no change.
            const QString t = Xid::plainText(_str(r, "t"));
            const qint64 n = mergeCount(r, "n");
            if (!o) {
                // A share unknown here that is already stopped leaves no row behind.
                if (s != kOffered) continue;
                Xid::putShare(*_db, uid, false, pid, XidShareWrite{kOffered, kPending, n, t});
                changed = true;
                ++newOffers;
                continue;
            }
            const auto writeState = [&] {
                // An accepted share that was stopped and is offered again needs a new answer:
                // stopped and accepted becomes offered and pending, and counts as a new offer.
                // Other answers are kept.
                const bool back = o->ownerState != kOffered && s == kOffered && o->recvState == kAccepted;
                XidShareWrite w;
                w.title = t.isEmpty() ? o->title : t;
                w.ownerState = s;
                w.recvState = back ? kPending : o->recvState;
                Xid::putShare(*_db, uid, false, pid, w);
                if (back) ++newOffers;
            };
            // An empty title never counts as a difference and never replaces the stored one.
            const bool differs = o->ownerState != s || (!t.isEmpty() && t != o->title);
            // With a stored counter of 2, an offer numbered 3 makes the lost item pending again,
            // while one numbered 2 leaves it gone.
            if (o->recvState == kGone && s == kOffered && o->sent < n) {
                // Offered again after this side lost the item.
                Xid::putShare(*_db, uid, false, pid,
                              XidShareWrite{s, kPending, n, t.isEmpty() ? o->title : t});
                changed = true;
                ++newOffers;
            } else if (n == o->sent || o->recvState == kGone) {
                // A gone share also lands here with a different counter; the stored counter then
                // stays as it was, and only state and title may change.
                if (!differs) continue;
                writeState();
                changed = true;
            } else {
                // The counter is written separately because writeState does not carry it.
                XidShareWrite w;
                w.sent = n;
                Xid::putShare(*_db, uid, false, pid, w);
                if (differs) writeState();
                changed = true;
            }
        } else {
            // The partner receives it: here it is owned, and only its answer is taken.
            if (!o || !o->mine) continue;
            const QString rs = _str(r, "rs");
            // Any other text, "gone" included, is stored as pending.
            const QString v = rs == kAccepted || rs == kDeclined || rs == kPending ? rs : kPending;
            if (o->recvState == v) continue;
            XidShareWrite w;
            w.recvState = v;
            Xid::putShare(*_db, uid, true, pid, w);
            changed = true;
        }
    }
    if (changed) _changed();
    // Called once per merge however many offers are new, and after the rows are written, so the
    // listener can read them with pendingOffers.
    if (newOffers > 0 && onOffer) onOffer(pid);
    return newOffers;
}

} // namespace zelvora
