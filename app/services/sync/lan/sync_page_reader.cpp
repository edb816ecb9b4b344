#include "services/sync/lan/sync_page_reader.h"

#include "services/sync/lan/sync_node_json.h"
#include "services/sync/sync_crypto.h"
#include "services/sync/sync_crypto_worker.h"
#include "util/json_reader.h"
#include "util/json_utf8.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace zelvora {

namespace {

using Json = nlohmann::ordered_json;

// A row's real number may lie past the 64-bit range (an amount of 1e300): it is read as the double
// it is. Refusing it would refuse the whole page, and the pull could never get past that page.
const JsonReader::Limits& pageLimits() {
    static const JsonReader::Limits limits = [] {
        JsonReader::Limits l;
        l.refuseHugeNumbers = false;
        return l;
    }();
    return limits;
}

// A page's own counters are whole numbers in the 64-bit range; anything else is the document's.
std::optional<qint64> counter(const Json& n) {
    if (n.is_number_integer()) return n.get<qint64>();
    if (n.is_number_unsigned() && n.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<qint64>::max()))
        return qint64(n.get<std::uint64_t>());
    return std::nullopt;
}

// A pull over the page's text. Each step takes exactly what a node writes there or fails, and a
// failure leaves the page to the document: nothing here needs to explain a fault.
class DirectPage {
  public:
    explicit DirectPage(std::string_view text)
        : _p(reinterpret_cast<const unsigned char*>(text.data())), _end(_p + text.size()) {}

    std::optional<SyncPage> page(int maxChanges) {
        // Quotes and escapes are ASCII, so every text of the page is UTF-8 when the page is.
        if (!json_utf8::wellFormed(_p, _end)) return std::nullopt;
        SyncPage page;
        if (!take("{\"changes\":[")) return std::nullopt;
        if (!take("]")) {
            for (;;) {
                if (page.changes.size() >= maxChanges) return std::nullopt;
                if (!change(page.changes.emplace_back())) return std::nullopt;
                if (take(",")) continue;
                if (take("]")) break;
                return std::nullopt;
            }
        }
        Json upto;
        if (!take(",\"upto\":") || !number(upto)) return std::nullopt;
        const std::optional<qint64> upTo = counter(upto);
        if (!upTo) return std::nullopt;
        page.upto = *upTo;
        if (take(",\"more\":true}"))
            page.more = true;
        else if (!take(",\"more\":false}"))
            return std::nullopt;
        if (_p != _end) return std::nullopt;
        return page;
    }

  private:
    const unsigned char* _p;
    const unsigned char* const _end;
    std::string _scratch;
    bool _escaped = false;
    // A row's text taken over from the scratch leaves it without room: the next escaped text,
    // likely of about the same size, gets its room at once instead of doubling up to it.
    std::size_t _lastEscapedSize = 0;
    // Most pages name a few tables, one or two origins and the same op: their texts are shared.
    struct Shared {
        std::string bytes;
        QString text;
    };
    Shared _table, _op, _origin;
    std::size_t _lastRowSize = 0;

    template <std::size_t N> bool take(const char (&s)[N]) {
        constexpr std::size_t n = N - 1;
        if (std::size_t(_end - _p) < n || std::memcmp(_p, s, n) != 0) return false;
        _p += n;
        return true;
    }

    // A text's UTF-8: a view of the page when it holds no escape, else of `_scratch`. The escapes
    // are the ones a node writes; a control character unescaped fails as it fails the document.
    bool string(std::string_view& out) {
        if (_p == _end || *_p != '"') return false;
        const unsigned char* run = ++_p;
        const unsigned char* q = json_utf8::nextEscape(run, _end);
        _escaped = false;
        if (q != _end && *q == '"') {
            out = std::string_view(reinterpret_cast<const char*>(run), std::size_t(q - run));
            _p = q + 1;
            return true;
        }
        _scratch.clear();
        _scratch.reserve(_lastEscapedSize);
        for (;;) {
            if (q == _end || *q < 0x20) return false;
            _scratch.append(reinterpret_cast<const char*>(run), std::size_t(q - run));
            if (*q == '"') break;
            if (_end - q < 2) return false;
            switch (q[1]) {
            case '"': _scratch += '"'; break;
            case '\\': _scratch += '\\'; break;
            case 'b': _scratch += '\b'; break;
            case 't': _scratch += '\t'; break;
            case 'n': _scratch += '\n'; break;
            case 'f': _scratch += '\f'; break;
            case 'r': _scratch += '\r'; break;
            case 'u': {
                // "\u00xx": the other control characters.
                if (_end - q < 6 || q[2] != '0' || q[3] != '0' || (q[4] != '0' && q[4] != '1')) return false;
                const unsigned char h = q[5];
                const int low = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
                if (low < 0) return false;
                _scratch += char((q[4] - '0') << 4 | low);
                q += 4;
                break;
            }
            default: return false;
            }
            run = q + 2;
            q = json_utf8::nextEscape(run, _end);
        }
        out = _scratch;
        _escaped = true;
        _lastEscapedSize = std::max(_scratch.size() + _scratch.size() / 8, std::size_t(32));
        _p = q + 1;
        return true;
    }

    bool text(QString& out) {
        std::string_view s;
        if (!string(s)) return false;
        out = QString::fromUtf8(s.data(), qsizetype(s.size()));
        return true;
    }

    // A text that most changes of a page share: made once while it stays the same.
    bool sharedText(Shared& kept, QString& out) {
        std::string_view s;
        if (!string(s)) return false;
        if (kept.text.isNull() || s != kept.bytes) {
            kept.bytes.assign(s);
            kept.text = QString::fromUtf8(s.data(), qsizetype(s.size()));
        }
        out = kept.text;
        return true;
    }

    // A number as the document holds it; those the document leaves to the library fail here.
    bool number(Json& out) { return JsonReader::readNumber(_p, _end, pageLimits(), out); }

    // A row's value: a node writes numbers, texts and null.
    bool value(Json& out) {
        if (_p == _end) return false;
        if (*_p == '"') {
            std::string_view s;
            if (!string(s)) return false;
            // A text with escapes was decoded into the scratch, which the value takes over.
            out = _escaped ? std::move(_scratch) : std::string(s);
            return true;
        }
        if (take("null")) {
            out = nullptr;
            return true;
        }
        return number(out);
    }

    bool row(Json& out) {
        out = Json::object();
        if (take("}")) return true;
        auto& members = out.get_ref<Json::object_t&>();
        members.reserve(_lastRowSize);
        for (;;) {
            std::string_view key;
            if (!string(key)) return false;
            // A repeated column would keep its first place and its last value in the document.
            for (const auto& member : members)
                if (member.first == key) return false;
            std::string name(key);
            if (!take(":")) return false;
            Json v;
            if (!value(v)) return false;
            members.emplace_back(std::move(name), std::move(v));
            if (take(",")) continue;
            if (take("}")) break;
            return false;
        }
        _lastRowSize = members.size();
        return true;
    }

    bool change(SyncChange& c) {
        if (!take("{\"t\":") || !sharedText(_table, c.table)) return false;
        if (!take(",\"r\":") || !text(c.rid)) return false;
        if (!take(",\"o\":") || !sharedText(_op, c.op)) return false;
        Json ts;
        if (!take(",\"ts\":") || !number(ts)) return false;
        const std::optional<qint64> time = counter(ts);
        if (!time) return false;
        c.ts = *time;
        // A time held at either bound was out of range on the sender's side: the document refuses it.
        if (c.ts == std::numeric_limits<qint64>::max() || c.ts == std::numeric_limits<qint64>::min()) return false;
        if (!take(",\"g\":") || !sharedText(_origin, c.origin)) return false;
        if (take(",\"row\":{")) {
            c.row.emplace();
            if (!row(*c.row)) return false;
        }
        return take("}");
    }
};

} // namespace

std::optional<SyncPage> SyncPageReader::readDirect(std::string_view text, int maxChanges) {
    return DirectPage(text).page(maxChanges);
}

SyncPage SyncPageReader::readDocument(const QByteArray& text, int maxChanges) {
    JsonReader::Result read = JsonReader::read(text, pageLimits());
    if (!read.ok()) throw SyncCryptoError("sealed payload: not UTF-8 JSON");
    Json& page = read.value;
    if (!page.is_object()) throw std::runtime_error("sealed answer is not an object");
    const auto listIt = page.find("changes");
    const std::optional<qint64> upto = SyncNodeJson::integer(page, "upto");
    if (listIt == page.end() || !listIt->is_array() || !upto) throw std::runtime_error("malformed pull page");
    if (listIt->size() > std::size_t(maxChanges))
        throw std::runtime_error("pull page over " + std::to_string(maxChanges) + " changes");
    SyncPage out;
    out.changes.reserve(qsizetype(listIt->size()));
    for (Json& c : *listIt) out.changes.append(SyncChange::fromJson(std::move(c)));
    out.upto = *upto;
    out.more = SyncNodeJson::isTrue(page, "more");
    return out;
}

SyncPage SyncPageReader::read(const QByteArray& text, int maxChanges) {
    if (std::optional<SyncPage> direct = readDirect(std::string_view(text.constData(), std::size_t(text.size())), maxChanges))
        return std::move(*direct);
    return readDocument(text, maxChanges);
}

SyncPage SyncPageReader::openNow(const QByteArray& key, std::string_view sealed, const QByteArray& ad, int maxChanges) {
    return read(SyncCrypto::openTextNow(key, QByteArrayView(sealed.data(), qsizetype(sealed.size())), ad), maxChanges);
}

QCoro::Task<SyncPage> SyncPageReader::open(QByteArray key, std::string sealed, QByteArray ad, int maxChanges) {
    if (qsizetype(sealed.size()) <= SyncCrypto::kInlineLimit) co_return openNow(key, sealed, ad, maxChanges);
    auto opening = runOnSyncWorker<SyncPage, std::runtime_error>(
        [key = std::move(key), sealed = std::move(sealed), ad = std::move(ad), maxChanges] {
            return openNow(key, sealed, ad, maxChanges);
        });
    co_return co_await opening;
}

} // namespace zelvora
