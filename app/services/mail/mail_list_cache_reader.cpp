#include "services/mail/mail_list_cache_reader.h"

#include "util/iso_time.h"
#include "util/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <stdexcept>

namespace zelvora {

namespace {

using Json = JsonReader::Json;

enum class Field { other, mid, uid, seq, fn, fa, s, d, att, r, sz, tn, ta, acc, box, fl };

Field fieldOf(const std::string& key) {
    const auto is = [&key](const char* name) { return key == name; };
    switch (key.size()) {
    case 1:
        if (is("s")) return Field::s;
        if (is("d")) return Field::d;
        if (is("r")) return Field::r;
        break;
    case 2:
        if (is("fn")) return Field::fn;
        if (is("fa")) return Field::fa;
        if (is("sz")) return Field::sz;
        if (is("tn")) return Field::tn;
        if (is("ta")) return Field::ta;
        if (is("fl")) return Field::fl;
        break;
    case 3:
        if (is("mid")) return Field::mid;
        if (is("uid")) return Field::uid;
        if (is("seq")) return Field::seq;
        if (is("att")) return Field::att;
        if (is("acc")) return Field::acc;
        if (is("box")) return Field::box;
        break;
    default:
        break;
    }
    return Field::other;
}

bool isText(Field f) {
    return f == Field::mid || f == Field::fn || f == Field::fa || f == Field::s || f == Field::d || f == Field::tn ||
           f == Field::ta || f == Field::acc || f == Field::box;
}

bool isNumber(Field f) { return f == Field::uid || f == Field::seq || f == Field::sz || f == Field::fl; }

// QJsonDocument refuses deeper nesting: so does this reader, for the same result.
constexpr int kMaxDepth = 1024;

// Events at depth 1 are the array's items, at 2 a row's members; deeper ones belong to a member
// no row has and are passed over. A member named twice counts as its last value, as in the
// document, so a wrong kind refuses the file only when its row ends.
class RowsReader final : public nlohmann::json_sax<Json> {
  public:
    QList<MailHeaderItem> rows;
    bool ended = false;

    bool null() override { return member([this] { unset(); }); }
    bool boolean(bool) override { return member([this] { other(); }); }
    bool number_integer(number_integer_t v) override { return number(double(v)); }
    bool number_unsigned(number_unsigned_t v) override { return number(double(v)); }
    bool number_float(number_float_t v, const string_t&) override { return number(v); }
    bool binary(binary_t&) override { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool string(string_t& v) override {
        return member([this, &v] {
            if (!isText(_field)) return other();
            _bad &= ~bit(_field);
            QString text = QString::fromUtf8(v.data(), qsizetype(v.size()));
            switch (_field) {
            case Field::mid: _row.mid = std::move(text); break;
            case Field::fn: _row.fn = std::move(text); break;
            case Field::fa: _row.fa = std::move(text); break;
            case Field::s: _row.s = std::move(text); break;
            case Field::tn: _row.tn = std::move(text); break;
            case Field::ta: _row.ta = std::move(text); break;
            case Field::acc: _row.acc = std::move(text); break;
            case Field::box: _row.box = std::move(text); break;
            case Field::d: {
                const QDateTime t = parseIsoTime(text);
                _row.d = t.isValid() ? std::optional<QDateTime>(t) : std::nullopt;
                break;
            }
            default: break;
            }
        });
    }

    bool key(string_t& k) override {
        if (_depth == 2) _field = fieldOf(k);
        return true;
    }

    bool start_object(std::size_t) override {
        if (_depth == 0) return false;
        if (_depth == 1) {
            _row = MailHeaderItem();
            _bad = 0;
            _field = Field::other;
        } else if (_depth == 2) {
            other();
        }
        return ++_depth <= kMaxDepth;
    }
    bool end_object() override {
        if (--_depth == 1) {
            if (_bad) return false;
            rows.append(std::move(_row));
        }
        return true;
    }
    bool start_array(std::size_t) override {
        if (_depth == 1) return false;
        if (_depth == 2) other();
        return ++_depth <= kMaxDepth;
    }
    bool end_array() override {
        if (--_depth == 0) ended = true;
        return true;
    }

  private:
    static quint32 bit(Field f) { return 1u << unsigned(f); }

    // A scalar: refused as the document or as an item, a row's member where it has one.
    template <class Set> bool member(const Set& set) {
        if (_depth < 2) return false;
        if (_depth == 2) set();
        return true;
    }

    bool number(double v) {
        return member([this, v] {
            if (!isNumber(_field)) {
                if (_field == Field::att) _row.att = v == 1.0;
                else if (_field == Field::r) _row.r = v == 1.0;
                else if (isText(_field)) _bad |= bit(_field);
                return;
            }
            if (!(v > -9.0e15 && v < 9.0e15)) {
                _bad |= bit(_field);
                return;
            }
            _bad &= ~bit(_field);
            const qint64 n = qint64(v);
            switch (_field) {
            case Field::uid: _row.uid = n; break;
            case Field::seq: _row.seq = n; break;
            case Field::sz: _row.sz = n; break;
            case Field::fl: _row.fl = int(std::clamp<qint64>(n, -1, 6)); break;
            default: break;
            }
        });
    }

    // Null: the member's default.
    void unset() {
        _bad &= ~bit(_field);
        switch (_field) {
        case Field::mid: _row.mid.reset(); break;
        case Field::uid: _row.uid.reset(); break;
        case Field::seq: _row.seq.reset(); break;
        case Field::fn: _row.fn.clear(); break;
        case Field::fa: _row.fa.clear(); break;
        case Field::s: _row.s.clear(); break;
        case Field::d: _row.d.reset(); break;
        case Field::att: _row.att = false; break;
        case Field::r: _row.r = false; break;
        case Field::sz: _row.sz = 0; break;
        case Field::tn: _row.tn.clear(); break;
        case Field::ta: _row.ta.clear(); break;
        case Field::acc: _row.acc.reset(); break;
        case Field::box: _row.box.reset(); break;
        case Field::fl: _row.fl = -1; break;
        case Field::other: break;
        }
    }

    // A value of another kind than the member's (true, an object, a list): a text or a number
    // is refused, a mark reads as unset.
    void other() {
        if (isText(_field) || isNumber(_field)) _bad |= bit(_field);
        else if (_field == Field::att) _row.att = false;
        else if (_field == Field::r) _row.r = false;
    }

    int _depth = 0;
    MailHeaderItem _row;
    quint32 _bad = 0;
    Field _field = Field::other;
};

} // namespace

std::optional<QList<MailHeaderItem>> MailListCacheReader::read(const QByteArray& bytes) {
    RowsReader reader;
    switch (JsonReader::readEvents(bytes, reader)) {
    case JsonReader::Events::done:
        if (!reader.ended) return std::nullopt;
        return std::move(reader.rows);
    case JsonReader::Events::stopped:
        return std::nullopt;
    case JsonReader::Events::leftToLibrary:
        break;
    }
    return readThroughDocument(bytes);
}

std::optional<QList<MailHeaderItem>> MailListCacheReader::readThroughDocument(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    const QJsonArray array = doc.array();
    QList<MailHeaderItem> rows;
    rows.reserve(array.size());
    try {
        for (const QJsonValue& v : array) {
            if (!v.isObject()) return std::nullopt;
            rows.append(MailHeaderItem::fromJson(v.toObject()));
        }
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    return rows;
}

} // namespace zelvora
