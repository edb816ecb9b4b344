#include "services/reading/wqm_highlight.h"

#include "util/json_reader.h"
#include "util/json_text.h"

#include <optional>

namespace zelvora {

nlohmann::ordered_json WqmHighlight::toJson() const {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["q"] = JsonText::str(q);
    j["c"] = JsonText::str(c);
    j["l"] = JsonText::str(l);
    return j;
}

std::optional<WqmHighlight> WqmHighlight::fromJson(const nlohmann::ordered_json& element) {
    if (!element.is_object()) return std::nullopt;
    WqmHighlight h;
    h.q = JsonText::field(element, "q", QString());
    if (h.q.trimmed().isEmpty()) return std::nullopt;
    h.c = JsonText::field(element, "c", QStringLiteral("y"));
    h.l = JsonText::field(element, "l", QStringLiteral("ko"));
    return h;
}

QString WqmHighlight::encodeList(const QList<WqmHighlight>& list) {
    nlohmann::ordered_json arr = nlohmann::ordered_json::array();
    for (const auto& h : list)
        arr.push_back(h.toJson());
    return JsonText::dump(arr);
}

QList<WqmHighlight> WqmHighlight::decodeList(const QString& value) {
    QList<WqmHighlight> out;
    if (value.isEmpty()) return out;
    const auto j = JsonText::parse(value);
    if (!j.is_array()) return out;
    for (const auto& e : j)
        if (auto h = fromJson(e)) out << *h;
    return out;
}

namespace {

// Whether a quote's text is blank as QString::trimmed sees it, from its UTF-8.
bool wqmBlank(const std::string& utf8) {
    for (const char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80) return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())).trimmed().isEmpty();
        if (b != ' ' && (b < 0x09 || b > 0x0D)) return false;
    }
    return true;
}

} // namespace

namespace {

// The colours of a stored list as its events go by, without a tree: an element counts when its
// last "q" is present and not blank, with its last "c" ("y" when missing or null). What the tree
// would turn into text of another kind (a colour that is no text, nesting beyond the reader's
// bound) stops the pass as odd, for the full decode.
class WqmColourEvents : public nlohmann::json_sax<nlohmann::ordered_json> {
  public:
    explicit WqmColourEvents(QList<QString>& out) : _out(out) {}
    bool odd = false;
    bool array = false;

    bool null() override { return value(Kind::null, nullptr); }
    bool boolean(bool) override { return value(Kind::other, nullptr); }
    bool number_integer(number_integer_t) override { return value(Kind::other, nullptr); }
    bool number_unsigned(number_unsigned_t) override { return value(Kind::other, nullptr); }
    bool number_float(number_float_t, const string_t&) override { return value(Kind::other, nullptr); }
    bool string(string_t& s) override { return value(Kind::text, &s); }
    bool binary(binary_t&) override { return value(Kind::other, nullptr); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool key(string_t& k) override {
        if (_depth == 2 && _inElement) _field = k == "q" ? Field::q : k == "c" ? Field::c : Field::other;
        return true;
    }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  private:
    enum class Kind { null, text, other, container };
    enum class Field { other, q, c };
    // The stored texts' reader refuses deeper nesting.
    static constexpr int kMaxDepth = 256;

    bool open(bool object) {
        if (_depth >= kMaxDepth) {
            odd = true;
            return false;
        }
        if (_depth == 0) {
            if (object) return false; // no list: nothing counts
            array = true;
        } else if (_depth == 1 && object) {
            _inElement = true;
            _quoted = false;
            _colour.reset();
            _field = Field::other;
        } else if (!value(Kind::container, nullptr)) {
            return false;
        }
        ++_depth;
        return true;
    }
    bool close() {
        --_depth;
        if (_depth == 1 && _inElement) {
            _inElement = false;
            if (_quoted) _out << (_colour ? *_colour : known(nullptr));
        }
        return true;
    }
    // A value at the current place; only an element's own members matter.
    bool value(Kind kind, const std::string* text) {
        if (_depth != 2 || !_inElement) return true;
        if (_field == Field::q) {
            _quoted = kind == Kind::text ? !wqmBlank(*text) : kind != Kind::null;
        } else if (_field == Field::c) {
            if (kind == Kind::null) {
                _colour.reset();
            } else if (kind == Kind::text) {
                _colour = known(text);
            } else {
                odd = true;
                return false;
            }
        }
        return true;
    }
    // The usual colours share one string each.
    static QString known(const std::string* text) {
        static const QString colours[] = {QStringLiteral("y"), QStringLiteral("g"), QStringLiteral("b"), QStringLiteral("p")};
        if (!text) return colours[0];
        if (text->size() == 1)
            for (const QString& k : colours)
                if ((*text)[0] == char(k.at(0).unicode())) return k;
        return QString::fromUtf8(text->data(), qsizetype(text->size()));
    }

    QList<QString>& _out;
    int _depth = 0;
    bool _inElement = false;
    bool _quoted = false;
    std::optional<QString> _colour;
    Field _field = Field::other;
};

// The colours of a list in the form this program writes it (no white space between the parts,
// only objects in the list, every member a text without escapes or control characters), read from
// its characters as the events read it: a paragraph's list is a few dozen characters, and making
// its UTF-8 and a string of each member was most of its reading. None for any other form, and for
// a colour with a surrogate (its UTF-8 would hold a replacement character).
std::optional<QList<QString>> wqmPlainColours(QStringView value) {
    static const QString colours[] = {QStringLiteral("y"), QStringLiteral("g"), QStringLiteral("b"), QStringLiteral("p")};
    const char16_t* p = value.utf16();
    const char16_t* const end = p + value.size();
    const auto text = [&](QStringView& out, bool colour) {
        if (p == end || *p != u'"') return false;
        const char16_t* from = ++p;
        for (; p != end && *p != u'"'; ++p)
            if (*p == u'\\' || *p < 0x20 || (colour && QChar::isSurrogate(*p))) return false;
        if (p == end) return false;
        out = QStringView(from, p - from);
        ++p;
        return true;
    };
    // Past the separator after an element or a member; false at the end of the text.
    const auto next = [&](char16_t close, bool& closed) {
        if (p == end) return false;
        closed = *p == close;
        if (!closed && *p != u',') return false;
        ++p;
        return true;
    };
    QList<QString> out;
    bool closed = false;
    if (p == end || *p++ != u'[') return std::nullopt;
    if (p != end && *p == u']') {
        ++p;
    } else {
        while (!closed) {
            if (p == end || *p++ != u'{') return std::nullopt;
            std::optional<QStringView> q, c;
            bool done = p != end && *p == u'}';
            if (done) ++p;
            while (!done) {
                QStringView key, member;
                if (!text(key, false) || p == end || *p++ != u':') return std::nullopt;
                const bool isColour = key == u"c";
                if (!text(member, isColour)) return std::nullopt;
                // As in the tree, the last member of a name counts.
                if (isColour)
                    c = member;
                else if (key == u"q")
                    q = member;
                if (!next(u'}', done)) return std::nullopt;
            }
            if (q && !q->trimmed().isEmpty()) {
                const QString* known = nullptr;
                if (c && c->size() == 1)
                    for (const QString& k : colours)
                        if (k.at(0) == c->at(0)) known = &k;
                out << (known ? *known : c ? c->toString() : colours[0]);
            }
            if (!next(u']', closed)) return std::nullopt;
        }
    }
    if (p != end) return std::nullopt;
    return out;
}

// The colours as the decoded tree gives them.
QList<QString> wqmColoursOfTree(const QString& value) {
    QList<QString> out;
    const auto j = JsonText::parse(value);
    if (!j.is_array()) return out;
    for (const auto& e : j) {
        if (!e.is_object()) continue;
        const nlohmann::ordered_json* q = JsonText::member(e, "q");
        if (!q) continue;
        if (q->is_string() ? wqmBlank(q->get_ref<const std::string&>()) : JsonText::of(*q).trimmed().isEmpty()) continue;
        const nlohmann::ordered_json* c = JsonText::member(e, "c");
        out << (c ? JsonText::of(*c) : QStringLiteral("y"));
    }
    return out;
}

} // namespace

QList<QString> WqmHighlight::coloursOf(const QString& value) {
    QList<QString> out;
    if (value.isEmpty()) return out;
    if (std::optional<QList<QString>> plain = wqmPlainColours(value)) return std::move(*plain);
    // Counting needs no tree: a paragraph's list is read as a stream of its events, and a list
    // the stream cannot read alone goes to the full decode.
    WqmColourEvents events(out);
    switch (JsonReader::readEvents(value.toUtf8(), events)) {
    case JsonReader::Events::done:
        return out;
    case JsonReader::Events::stopped:
        if (!events.odd) return {};
        break;
    case JsonReader::Events::leftToLibrary:
        break;
    }
    return wqmColoursOfTree(value);
}

} // namespace zelvora
