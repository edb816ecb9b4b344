#include "services/reading/viewer_prefs.h"

#include "platform/preferences.h"
#include "util/debug_log.h"

namespace zelvora {

const QString ViewerPrefs::bgKey = QStringLiteral("wqm_viewer_bg");
const QString ViewerPrefs::fontKey = QStringLiteral("wqm_viewer_font");
const QString ViewerPrefs::animKey = QStringLiteral("wqm_viewer_anim");
const QString ViewerPrefs::flowKey = QStringLiteral("wqm_viewer_flow");

ViewerPrefs& ViewerPrefs::i() {
    static ViewerPrefs s;
    return s;
}

const QList<ViewerBackground>& ViewerPrefs::backgrounds() {
    static const QList<ViewerBackground> list = {
        {QStringLiteral("default"), QColor(0xF4, 0xF9, 0xFA), false},
        {QStringLiteral("white"), QColor(0xFF, 0xFF, 0xFF), false},
        {QStringLiteral("ivory"), QColor(0xFA, 0xF6, 0xEC), false},
        {QStringLiteral("sepia"), QColor(0xF7, 0xF0, 0xE3), false},
        {QStringLiteral("kraft"), QColor(0xF3, 0xE7, 0xD3), false},
        {QStringLiteral("green"), QColor(0xEA, 0xF2, 0xE6), false},
        {QStringLiteral("blue"), QColor(0xED, 0xF3, 0xF8), false},
        {QStringLiteral("gray"), QColor(0xEF, 0xEF, 0xEF), false},
        {QStringLiteral("dark"), QColor(0x20, 0x21, 0x24), true},
        {QStringLiteral("black"), QColor(0x00, 0x00, 0x00), true},
    };
    return list;
}

const QList<ViewerFont>& ViewerPrefs::fonts() {
    static const QList<ViewerFont> list = {
        {QStringLiteral("batang"), QStringLiteral("wqmFontSerif"), true, QStringLiteral("NotoSerifKR")},
        {QStringLiteral("dotum"), QStringLiteral("wqmFontGothic"), true, QStringLiteral("NotoSansKR")},
        {QStringLiteral("sans"), QStringLiteral("Noto Sans"), false, QStringLiteral("NotoSans")},
        {QStringLiteral("garamond"), QStringLiteral("Garamond"), false, QStringLiteral("EBGaramond")},
    };
    return list;
}

QString ViewerPrefs::familyForFont(const QString& key) {
    for (const ViewerFont& f : fonts())
        if (f.key == key) return f.family;
    return fonts().front().family;
}

void ViewerPrefs::load() {
    if (_loaded) return;
    // Set before reading, so a call made while this one runs finds the work taken.
    _loaded = true;
    Preferences& store = Preferences::instance();
    _bg = store.getString(bgKey).value_or(QStringLiteral("default"));
    _font = store.getString(fontKey).value_or(QStringLiteral("batang"));
    _anim = store.getBool(animKey).value_or(true);
    _flow = store.getString(flowKey).value_or(QStringLiteral("scroll"));
    emit changed();
}

void ViewerPrefs::set(const ViewerPrefsChange& change) {
    if (change.bg2) _bg = *change.bg2;
    if (change.font2) _font = *change.font2;
    if (change.anim2) _anim = *change.anim2;
    if (change.flow2) _flow = *change.flow2;
    emit changed();
    // Each write takes the values of its own moment, so the last of quick changes wins.
    _write("bg", [this] { Preferences::instance().setString(bgKey, _bg); });
    _write("font", [this] { Preferences::instance().setString(fontKey, _font); });
    _write("anim", [this] { Preferences::instance().setBool(animKey, _anim); });
    _write("flow", [this] { Preferences::instance().setString(flowKey, _flow); });
}

void ViewerPrefs::_write(const char* what, const std::function<void()>& write) {
    try {
        write();
    } catch (const std::exception& e) {
        logStepFailure(QStringLiteral("viewer prefs write ") + QLatin1String(what), e);
    }
}

bool ViewerPrefs::isDark() const {
    return _bg == QLatin1String("dark") || _bg == QLatin1String("black");
}

QColor ViewerPrefs::bgColor() const {
    for (const ViewerBackground& b : backgrounds())
        if (b.key == _bg) return b.color;
    return backgrounds().front().color;
}

} // namespace zelvora
