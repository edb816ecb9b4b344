#include "services/settings/l10n_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLocale>
#include <QStringDecoder>
#include <array>
#include <optional>
#include <stdexcept>

namespace zelvora {

namespace {

QString valueText(const QJsonValue& v) {
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("null");
}

void expand(QString& text) {
    text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

// The value of four hexadecimal digits at `at`; -1 when they are not.
int hexUnit(const char* at) {
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = at[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

void appendUtf8(QByteArray& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Our tables are one object of strings: read straight into the hash, which costs a fifth of
// building a document first. Anything else (other values, repeated keys, bad UTF-8, a half of a
// surrogate pair on its own) gives up, and the full parser decides.
// The bytes that end a run of plain text in a string: the closing quote, an escape, and the
// control characters a JSON string cannot hold.
constexpr std::array<bool, 256> kStops = [] {
    std::array<bool, 256> stops{};
    for (int c = 0; c < 0x20; ++c)
        stops[size_t(c)] = true;
    stops['"'] = true;
    stops['\\'] = true;
    return stops;
}();

class FlatReader {
  public:
    FlatReader(const QByteArray& bytes, bool expandLineBreaks)
        : _at(bytes.constData()), _end(bytes.constData() + bytes.size()), _expand(expandLineBreaks) {}

    std::optional<QHash<QString, QString>> read() {
        QHash<QString, QString> table;
        _space();
        if (!_take('{')) return std::nullopt;
        _space();
        if (!_take('}')) {
            for (;;) {
                auto key = _string(false);
                _space();
                if (!key || !_take(':')) return std::nullopt;
                _space();
                auto text = _string(_expand);
                if (!text) return std::nullopt;
                // A repeated key leaves the size as it was.
                const qsizetype before = table.size();
                table.insert(std::move(*key), std::move(*text));
                if (table.size() == before) return std::nullopt;
                _space();
                if (_take('}')) break;
                if (!_take(',')) return std::nullopt;
                _space();
            }
        }
        _space();
        if (_at != _end || _decoder.hasError()) return std::nullopt;
        return table;
    }

  private:
    bool _take(char c) {
        if (_at == _end || *_at != c) return false;
        ++_at;
        return true;
    }
    void _space() {
        while (_at != _end && (*_at == ' ' || *_at == '\n' || *_at == '\r' || *_at == '\t')) ++_at;
    }
    std::optional<QString> _string(bool expandLineBreaks) {
        if (!_take('"')) return std::nullopt;
        QByteArray unescaped;
        bool escaped = false;
        const char* run = _at;
        for (;;) {
            // Most of a table is plain text: one look-up a byte passes over it.
            while (_at != _end && !kStops[static_cast<unsigned char>(*_at)]) ++_at;
            if (_at == _end) return std::nullopt;
            const auto c = static_cast<unsigned char>(*_at);
            if (c == '"') break;
            if (c < 0x20) return std::nullopt;
            if (_at + 1 == _end) return std::nullopt;
            unescaped.append(run, _at - run);
            escaped = true;
            if (_at[1] == 'u') {
                // Both shipped tables write a few quotation marks so.
                if (!_unicodeEscapeInto(unescaped)) return std::nullopt;
                run = _at;
                continue;
            }
            switch (_at[1]) {
            case '"': unescaped += '"'; break;
            case '\\': unescaped += '\\'; break;
            case '/': unescaped += '/'; break;
            case 'b': unescaped += '\b'; break;
            case 'f': unescaped += '\f'; break;
            case 'n': unescaped += '\n'; break;
            case 'r': unescaped += '\r'; break;
            case 't': unescaped += '\t'; break;
            default: return std::nullopt;
            }
            _at += 2;
            run = _at;
        }
        QString text;
        if (escaped) {
            unescaped.append(run, _at - run);
            text = _decoder.decode(unescaped);
            // Only an escape can leave a backslash in the text.
            if (expandLineBreaks) expand(text);
        } else {
            text = _decoder.decode(QByteArrayView(run, _at - run));
        }
        ++_at;
        return text;
    }

    // The \uXXXX escape at `_at`, or a pair of them for a character beyond the first plane,
    // appended to `out` as UTF-8; `_at` moves past it. False for a lone half of a pair.
    bool _unicodeEscapeInto(QByteArray& out) {
        if (_end - _at < 6) return false;
        int code = hexUnit(_at + 2);
        if (code < 0 || (code >= 0xDC00 && code <= 0xDFFF)) return false;
        int length = 6;
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (_end - _at < 12 || _at[6] != '\\' || _at[7] != 'u') return false;
            const int low = hexUnit(_at + 8);
            if (low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            length = 12;
        }
        appendUtf8(out, char32_t(code));
        _at += length;
        return true;
    }

    const char* _at;
    const char* _end;
    bool _expand;
    QStringDecoder _decoder{QStringDecoder::Utf8, QStringDecoder::Flag::Stateless};
};

} // namespace

std::optional<QHash<QString, QString>> readPlainL10nTable(const QByteArray& bytes, bool expandLineBreaks) {
    return FlatReader(bytes, expandLineBreaks).read();
}

QHash<QString, QString> readL10nTable(const QByteArray& bytes, bool expandLineBreaks) {
    if (auto flat = readPlainL10nTable(bytes, expandLineBreaks)) return std::move(*flat);
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError) throw std::runtime_error(err.errorString().toStdString());
    if (!doc.isObject()) throw std::runtime_error("not a JSON object");
    QHash<QString, QString> table;
    const QJsonObject obj = doc.object();
    table.reserve(obj.size());
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        QString text = valueText(it.value());
        if (expandLineBreaks) expand(text);
        table.insert(it.key(), text);
    }
    return table;
}

} // namespace zelvora
