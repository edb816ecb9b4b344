#pragma once

#include "ui/theme/palette.h"

#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QRegularExpression;
class QWidget;

namespace zelvora {

enum class TextDecoration { none, underline, lineThrough };

// The style of one run of formatted text. A colour or size left out is the display's own.
struct FormattedTextStyle {
    std::optional<QColor> color;
    std::optional<double> fontSize;
    int weight = 400;
    bool italic = false;
    TextDecoration decoration = TextDecoration::none;
    std::optional<QColor> decorationColor;
    std::optional<QColor> background;

    bool operator==(const FormattedTextStyle&) const = default;
};

// One run of the display. Only links carry a target and a tap action (and the hand cursor).
struct FormattedSpan {
    QString text;
    FormattedTextStyle style;
    std::optional<QString> linkTarget;
    std::function<void(QWidget* context)> onTap;

    bool isLink() const { return linkTarget.has_value(); }
};

// Turns a text with the inline markup (colours, bold, italic, underline, strike-through,
// highlight, sizes, headings, name marks, footnotes, links, the centre marker) into styled runs.
// There is no nesting and no escape: whatever does not complete a form shows as it is.
class FormattedText {
  public:
    // Marks names in a stretch of plain text; the runs it returns show exactly that text.
    using NameStyler = std::function<QList<FormattedSpan>(const QString& text, const FormattedTextStyle& style)>;

    static inline const QColor kRed = palette::kRed700;
    static inline const QColor kBlue = palette::kBlue700;
    static inline const QColor kGreen = palette::kGreen700;
    static inline const QColor kOrange = palette::kOrange800;
    static inline const QColor kPurple = palette::kPurple700;
    static inline const QColor kLinkColor = QColor(0x17, 0x69, 0xD2);
    static inline const QColor kHighlightBackground = palette::kYellow200;
    static constexpr double kDefaultFontSize = 14;
    static constexpr int kMinSize = 6;
    static constexpr int kMaxSize = 96;
    static constexpr double kHeading1Factor = 1.45;
    static constexpr double kHeading2Factor = 1.2;
    static constexpr double kNameMarkShrink = 1.5;
    static inline const QString kCenterMarker = QStringLiteral("{center}");

    static QList<FormattedSpan> parse(const QString& text, const FormattedTextStyle& base);
    static bool isCentered(const QString& text);
    static QString stripCenter(const QString& text);

    // The colour of a markup name ("red", "blue", "green", "orange", "purple"), else none.
    static std::optional<QColor> namedColor(const QString& name);

    // Plain text goes through this builder; without one installed, a stretch is one run in the
    // style it is given (name styling off).
    static void setNameStyler(NameStyler styler);

  private:
    static const QRegularExpression& _pattern();
    static std::optional<QColor> _parseHex(const QString& hashAndDigits);
    static void _openUrl(QWidget* context, const QString& target);
    static QList<FormattedSpan> _styleNames(const QString& text, const FormattedTextStyle& style);
};

// The text without colour markers ("{color:#…}", "{/color}") and with every named-colour form
// replaced by its inner text; every other form stays.
QString stripColorMarkers(const QString& text);

} // namespace zelvora
