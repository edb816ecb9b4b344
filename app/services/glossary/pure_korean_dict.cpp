/*
 * Reads three JSON word lists from the assets into memory and joins two of them into instruction
 * texts, a Korean heading followed by one arrow line per pair. The lists pass through
 * readAssetList, which logs its own failures, so one bad asset does not stop the next. The texts
 * are built from the pairs on first request and then cached, so load() has to run before them.
 */
#include "services/glossary/pure_korean_dict.h"

#include "platform/asset_bundle.h"
#include "util/debug_log.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace zelvora {

namespace {
using Json = nlohmann::ordered_json;

// A member that must be text or null; missing and null give the null text.
QString textMember(const Json& obj, const char* name) {
    const auto it = obj.find(name);
    if (it == obj.end() || it->is_null()) return {};
    // The exception ends the reading of the current asset, because readAssetList catches it
    // outside its loop.
    if (!it->is_string()) throw std::runtime_error(std::string("member is not text: ") + name);
    const auto& s = it->get_ref<const std::string&>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Calls `each` for every object of the asset's list. An unreadable file or an element of the wrong
// shape ends the file; what was taken from it before stays.
template <class F> void readAssetList(const QString& path, F&& each) {
    try {
        const QByteArray bytes = AssetBundle::loadBytes(path);
        const Json root = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        if (!root.is_array()) throw std::runtime_error("not a list");
        for (const Json& item : root) {
            if (!item.is_object()) throw std::runtime_error("element is not an object");
            each(item);
        }
    } catch (const std::exception& e) {
        // JSON syntax errors derive from std::exception too, so they arrive here together with the
        // shape errors thrown above.
        debugLog("PKD", QStringLiteral("load: asset=%1 error=%2").arg(path, QString::fromUtf8(e.what())));
    }
}

// The header must bring its own line end. Pairs (a, b) and (c, d) add "a → b", a line end and "c →
// d", with no line end after the last; an empty list gives the bare header.
QString buildText(const QString& header, const QList<QPair<QString, QString>>& pairs) {
    QStringList lines;
    lines.reserve(pairs.size());
    for (const auto& [from, to] : pairs)
        lines << from + QStringLiteral(" → ") + to;
    return header + lines.join(QLatin1Char('\n'));
}
} // namespace

PureKoreanDict& PureKoreanDict::instance() {
    static PureKoreanDict dict;
    return dict;
}

void PureKoreanDict::load() {
    if (_loaded) return;
    readAssetList(QStringLiteral("assets/polish/pure_korean_dict.json"), [this](const Json& o) {
        // Built in full before it is appended, so a member of the wrong type leaves no half-filled
        // entry.
        PureKoreanDictEntry entry{textMember(o, "e"), textMember(o, "s"), textMember(o, "p"),
                                  textMember(o, "pos")};
        _entries << entry;
    });
    readAssetList(QStringLiteral("assets/polish/box2_translate_dict.json"), [this](const Json& o) {
        // Both members are read before the append, so a throw on the second adds no pair.
        const QString english = textMember(o, "e");
        const QString pure = textMember(o, "p");
        _box2Pairs << qMakePair(english, pure);
    });
    readAssetList(QStringLiteral("assets/polish/box7_free_dict.json"), [this](const Json& o) {
        const QString bad = textMember(o, "bad");
        const QString fix = textMember(o, "fix");
        _box7Pairs << qMakePair(bad, fix);
    });
    // Set even when an asset failed, so a failed list is not tried again in this process.
    _loaded = true;
}

QString PureKoreanDict::box2Text() {
    // The optional tells "not built yet" from a text that is already there, whatever that text
    // holds.
    if (!_box2Text)
        _box2Text =
            buildText(QStringLiteral("[영어 → 순우리말 번역어]\n"
                                     "영어를 옮길 때 문맥상 자연스러우면 아래 순우리말을 우선 고려한다. "
                                     "억지로 쓰지 않으며, 어색하면 일반 번역어를 쓴다.\n"),
                      _box2Pairs);
    return *_box2Text;
}

QString PureKoreanDict::box7Text() {
    if (!_box7Text)
        _box7Text =
            buildText(QStringLiteral("[자유 순우리말 — 고쳐쓰기]\n"
                                     "아래 잘못된/오염된 용법을 고침대로 다듬는다. 문맥상 자연스러울 때만 "
                                     "적용하고 고유명사·전문용어·보호 목록은 건드리지 않는다.\n"),
                      _box7Pairs);
    return *_box7Text;
}

} // namespace zelvora
