/*
 * Advertises and browses DNS-SD services over IPv4 through the Avahi daemon, calling the client
 * library by pointers looked up at run time. avahi() holds those pointers for the process, and the
 * plug-in keeps one client, which _client() makes on first use and shares among advertisements and
 * browsers. A browser records where a service was seen, and resolve() needs that record, so it
 * works only for names already found. Answers arrive in static callbacks that get the browser as
 * their user pointer and forward to its handlers. Set-up failures are thrown as DnsSdError.
 */
#include "plugins/avahi_dns_sd_plugin.h"

#include "plugins/avahi_poll.h"
#include "plugins/system_library.h"

#include <QHash>
#include <QSet>
#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>
#include <avahi-common/strlst.h>

namespace zelvora::host {

namespace {

// The functions of Avahi the plug-in calls, by the library that holds them.
#define ZELVORA_AVAHI_FUNCTIONS(X) \
    X(common, avahi_address_snprint) \
    X(common, avahi_free) \
    X(common, avahi_strerror) \
    X(common, avahi_string_list_add_pair_arbitrary) \
    X(common, avahi_string_list_free) \
    X(common, avahi_string_list_get_next) \
    X(common, avahi_string_list_get_pair) \
    X(client, avahi_client_errno) \
    X(client, avahi_client_free) \
    X(client, avahi_client_get_state) \
    X(client, avahi_client_new) \
    X(client, avahi_entry_group_add_service_strlst) \
    X(client, avahi_entry_group_commit) \
    X(client, avahi_entry_group_free) \
    X(client, avahi_entry_group_new) \
    X(client, avahi_service_browser_free) \
    X(client, avahi_service_browser_new) \
    X(client, avahi_service_resolver_free) \
    X(client, avahi_service_resolver_new)

// Opened when the program first advertises or browses; when a library or a function is missing,
// no client is made and nothing else is called.
struct AvahiApi {
    ZELVORA_AVAHI_FUNCTIONS(ZELVORA_API_SLOT)
    bool loaded = true;

    AvahiApi() {
        // The names of these two locals match the first column of the function list: keep them
        // alike. A QLibrary going out of scope does not unload its library, so the pointers
        // outlive this constructor.
        QLibrary common(QStringLiteral("avahi-common"), 3);
        QLibrary client(QStringLiteral("avahi-client"), 3);
        ZELVORA_AVAHI_FUNCTIONS(ZELVORA_API_RESOLVE)
    }
};

// Built once, at the first call; a failed load is kept too and not tried again until the program
// restarts.
const AvahiApi& avahi() {
    static const AvahiApi api;
    return api;
}


// Reads the client's last error, so call it before anything else uses that client. Without a
// client the text is that of AVAHI_ERR_FAILURE.
QString avahiError(AvahiClient* client, const char* what) {
    const int code = client ? avahi().avahi_client_errno(client) : AVAHI_ERR_FAILURE;
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromUtf8(avahi().avahi_strerror(code));
}

// A null list gives an empty map, and a repeated key keeps its last value. "path=/a" gives path
// with "/a"; a bare "flag" has no value and gives a null array, which differs from the empty one
// of "flag=".
QMap<QString, QByteArray> txtOf(AvahiStringList* list) {
    QMap<QString, QByteArray> txt;
    for (AvahiStringList* item = list; item; item = avahi().avahi_string_list_get_next(item)) {
        char* key = nullptr;
        char* value = nullptr;
        size_t size = 0;
        if (avahi().avahi_string_list_get_pair(item, &key, &value, &size) != 0) continue;
        txt.insert(QString::fromUtf8(key), value ? QByteArray(value, qsizetype(size)) : QByteArray());
        // Avahi allocated both strings for the caller, so they go back through its own avahi_free;
        // a null value is accepted.
        avahi().avahi_free(key);
        avahi().avahi_free(value);
    }
    return txt;
}

// Owns the entry group: the service stays published as long as this object lives, and freeing the
// group withdraws it.
class AvahiAdvertisement : public DnsSdAdvertisement {
  public:
    explicit AvahiAdvertisement(AvahiEntryGroup* group) : _group(group) {}
    ~AvahiAdvertisement() override {
        if (_group) avahi().avahi_entry_group_free(_group);
    }

  private:
    AvahiEntryGroup* _group;
};

class AvahiBrowser : public DnsSdBrowser {
  public:
    AvahiBrowser(AvahiClient* client, const QString& type) : _client(client), _type(type) {
        // Avahi keeps `this` for its callbacks, so the object must stay at one address until the
        // browser is freed.
        _browser = avahi().avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, type.toUtf8().constData(),
                                             nullptr, AvahiLookupFlags(0), &AvahiBrowser::_browsed, this);
        if (!_browser) throw DnsSdError(avahiError(client, "browse").toStdString());
    }
    ~AvahiBrowser() override {
        for (AvahiServiceResolver* r : std::as_const(_resolvers))
            avahi().avahi_service_resolver_free(r);
        if (_browser) avahi().avahi_service_browser_free(_browser);
    }

    bool resolve(const DnsSdService& service) override {
        const auto where = _where.constFind(service.name);
        if (where == _where.cend()) return false;
        // One resolver per name: the earlier one is freed first, so it cannot go on reporting
        // beside the new one.
        if (AvahiServiceResolver* old = _resolvers.take(service.name)) avahi().avahi_service_resolver_free(old);
        AvahiServiceResolver* r = avahi().avahi_service_resolver_new(
            _client, where->iface, where->protocol, service.name.toUtf8().constData(), _type.toUtf8().constData(),
            where->domain.constData(), AVAHI_PROTO_INET, AvahiLookupFlags(0), &AvahiBrowser::_resolvedCb, this);
        if (!r) return false;
        _resolvers.insert(service.name, r);
        return true;
    }

  private:
    // What a resolver needs besides name and type. A later sighting of the same name replaces the
    // earlier one.
    struct Where {
        AvahiIfIndex iface;
        AvahiProtocol protocol;
        QByteArray domain;
    };

    static void _browsed(AvahiServiceBrowser*, AvahiIfIndex iface, AvahiProtocol protocol, AvahiBrowserEvent event,
                         const char* name, const char* type, const char* domain, AvahiLookupResultFlags, void* self) {
        auto* b = static_cast<AvahiBrowser*>(self);
        // The other events announce no service and come without a name, so they must leave before
        // the strings are read.
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE) return;
        DnsSdService service;
        service.name = QString::fromUtf8(name);
        service.type = QString::fromUtf8(type);
        if (event == AVAHI_BROWSER_NEW) {
            // Recorded before the handler runs, so that onFound may call resolve() for this
            // service straight away.
            b->_where.insert(service.name, Where{iface, protocol, QByteArray(domain)});
            if (b->onFound) b->onFound(service);
        } else {
            // Freed before onLost, so no answer for the service follows the news that it is gone.
            if (AvahiServiceResolver* r = b->_resolvers.take(service.name)) avahi().avahi_service_resolver_free(r);
            if (b->onLost) b->onLost(service);
        }
    }

    static void _resolvedCb(AvahiServiceResolver* r, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                            const char* name, const char* type, const char*, const char* host,
                            const AvahiAddress* address, uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags,
                            void* self) {
        auto* b = static_cast<AvahiBrowser*>(self);
        DnsSdService service;
        service.name = QString::fromUtf8(name);
        service.type = QString::fromUtf8(type ? type : "");
        // The resolver stays open and reports changes; the first answer is a resolution, later
        // ones are updates.
        const bool first = !b->_answered.contains(service.name);
        if (event == AVAHI_RESOLVER_FOUND) {
            service.hostName = QString::fromUtf8(host ? host : "");
            if (address) {
                char text[AVAHI_ADDRESS_STR_MAX];
                avahi().avahi_address_snprint(text, sizeof text, address);
                service.addresses.append(QString::fromLatin1(text));
            }
            service.port = port;
            service.txt = txtOf(txt);
            // `first` was read before this insert; the other way round, no answer would ever count
            // as the first.
            b->_answered.insert(service.name);
            if (first && b->onResolved)
                b->onResolved(service);
            else if (!first && b->onUpdated)
                b->onUpdated(service);
        } else {
            // Taken out of the table before it is freed, so neither the destructor nor a resolve()
            // called from onResolveFailed frees it a second time.
            if (b->_resolvers.value(service.name) == r) {
                b->_resolvers.remove(service.name);
                avahi().avahi_service_resolver_free(r);
            }
            if (b->onResolveFailed) b->onResolveFailed(service);
        }
    }

    // Borrowed from the plug-in, which frees it.
    AvahiClient* _client;
    QString _type;
    AvahiServiceBrowser* _browser = nullptr;
    QHash<QString, Where> _where;
    // Owned: the resolvers still open, by service name.
    QHash<QString, AvahiServiceResolver*> _resolvers;
    QSet<QString> _answered;
};

} // namespace

AvahiDnsSdPlugin::~AvahiDnsSdPlugin() {
    // A client exists only if the library loaded, since _client() throws before making one
    // otherwise.
    if (_avahi) avahi().avahi_client_free(_avahi);
}

// Returns a usable client or throws, never null. The load check comes first because the calls
// below go through the looked-up pointers.
AvahiClient* AvahiDnsSdPlugin::_client() {
    if (!avahi().loaded) throw DnsSdError("avahi: the client library cannot be loaded");
    // The client is made without a state callback, so a lost daemon connection is noticed here, at
    // the next request, and a new client takes its place.
    if (_avahi && avahi().avahi_client_get_state(_avahi) == AVAHI_CLIENT_FAILURE) {
        avahi().avahi_client_free(_avahi);
        _avahi = nullptr;
    }
    if (!_avahi) {
        int error = 0;
        // With no flags set, this fails at once when no daemon is running instead of waiting for
        // one. No client exists then to ask, so the reason comes back in `error`.
        _avahi = avahi().avahi_client_new(qtAvahiPoll(), AvahiClientFlags(0), nullptr, nullptr, &error);
        if (!_avahi)
            throw DnsSdError((QStringLiteral("avahi: ") + QString::fromUtf8(avahi().avahi_strerror(error))).toStdString());
    }
    return _avahi;
}

std::unique_ptr<DnsSdAdvertisement> AvahiDnsSdPlugin::advertise(const QString& name, const QString& type, int port,
                                                                const QMap<QString, QByteArray>& txt) {
    AvahiClient* client = _client();
    AvahiEntryGroup* group = avahi().avahi_entry_group_new(client, nullptr, nullptr);
    if (!group) throw DnsSdError(avahiError(client, "publish").toStdString());
    // Null is Avahi's empty list; each addition returns the new head, which must replace the old
    // one.
    AvahiStringList* list = nullptr;
    for (auto it = txt.cbegin(); it != txt.cend(); ++it)
        list = avahi().avahi_string_list_add_pair_arbitrary(list, it.key().toUtf8().constData(),
                                                    reinterpret_cast<const uint8_t*>(it.value().constData()),
                                                    size_t(it.value().size()));
    // Avahi keeps the name within one DNS label.
    const QByteArray label = name.toUtf8().left(63);
    // The 63 counts UTF-8 bytes: a Hangul name at three bytes a syllable keeps 21 syllables. The
    // null domain and host stand for the daemon's defaults, its own domain and this machine's
    // name.
    int rc = avahi().avahi_entry_group_add_service_strlst(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_INET, AvahiPublishFlags(0),
                                                 label.constData(), type.toUtf8().constData(), nullptr, nullptr,
                                                 uint16_t(port), list);
    // The call above has already copied the entries into its request, so the list is freed here
    // for success and failure alike.
    avahi().avahi_string_list_free(list);
    if (rc >= 0) rc = avahi().avahi_entry_group_commit(group);
    if (rc < 0) {
        // No AvahiAdvertisement owns the group yet, so it must be freed before the throw.
        avahi().avahi_entry_group_free(group);
        throw DnsSdError((QStringLiteral("publish: ") + QString::fromUtf8(avahi().avahi_strerror(rc))).toStdString());
    }
    return std::make_unique<AvahiAdvertisement>(group);
}

std::unique_ptr<DnsSdBrowser> AvahiDnsSdPlugin::browse(const QString& type) {
    return std::make_unique<AvahiBrowser>(_client(), type);
}

} // namespace zelvora::host
