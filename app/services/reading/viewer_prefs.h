#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace zelvora {

// One background of the reading page.
struct ViewerBackground {
    QString key;
    QColor color;
    bool dark = false;
};

// One font choice of the reading page: its key, the label (a localisation key when `labelIsKey`,
// else a name shown as it stands) and the family the readers draw it in.
struct ViewerFont {
    QString key;
    QString label;
    bool labelIsKey = false;
    QString family;
};

// The values a `ViewerPrefs::set` call replaces; the others stay.
struct ViewerPrefsChange {
    std::optional<QString> bg2 = std::nullopt;
    std::optional<QString> font2 = std::nullopt;
    std::optional<bool> anim2 = std::nullopt;
    std::optional<QString> flow2 = std::nullopt;
};

// The reading appearance that every paragraph reader and document view shares: background,
// font, animated reader changes, and scrolling or paged flow. One per process.
class ViewerPrefs : public QObject {
    Q_OBJECT
  public:
    static ViewerPrefs& i();

    static const QString bgKey;   // "wqm_viewer_bg"
    static const QString fontKey; // "wqm_viewer_font"
    static const QString animKey; // "wqm_viewer_anim"
    static const QString flowKey; // "wqm_viewer_flow"

    // The palette in swatch order, and the font choices in chip order.
    static const QList<ViewerBackground>& backgrounds();
    static const QList<ViewerFont>& fonts();
    // The family of a font key; the serif family for a key that is not one of the four.
    static QString familyForFont(const QString& fontKey);

    // Reads the store once per process: a second call, even during the first, does nothing.
    // Missing keys (or keys of another type) take the defaults. Notifies once.
    void load();
    // Replaces the given values, notifies, then writes all four values to the store. A failed
    // write is logged; the values stay in memory.
    void set(const ViewerPrefsChange& change = {});

    bool isLoaded() const { return _loaded; }
    QString bg() const { return _bg; }
    QString font() const { return _font; }
    bool anim() const { return _anim; }
    QString flow() const { return _flow; }
    // "page" turns paragraphs sideways one at a time; every other flow scrolls.
    bool paged() const { return _flow == QLatin1String("page"); }
    bool isDark() const;
    // The palette colour of the background key; the "default" colour for a key outside it.
    QColor bgColor() const;
    QString fontFamily() const { return familyForFont(_font); }

  Q_SIGNALS:
    void changed();

  private:
    ViewerPrefs() = default;
    void _write(const char* what, const std::function<void()>& write);

    QString _bg = QStringLiteral("default");
    QString _font = QStringLiteral("batang");
    bool _anim = true;
    QString _flow = QStringLiteral("scroll");
    bool _loaded = false;
};

} // namespace zelvora
