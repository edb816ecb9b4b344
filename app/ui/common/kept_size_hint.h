#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QMargins>
#include <QPixmap>
#include <QPushButton>
#include <QSize>
#include <QString>
#include <QStyle>
#include <QToolButton>
#include <QWidget>

namespace zelvora {

// The size hints of labels and buttons, kept per process by everything they are worked out from,
// for widgets made or asked afresh many times with the same few texts: a contact pane is built anew
// for every contact shown ("📞", "✕", "✎ Edit": measuring a colour emoji lays it out and decodes its
// glyph's PNG from the font), and a list of cards asks dozens of topic chips their rich text's
// hints each keystroke. A word-wrapped label's hints do not hang on its width either; its height
// for a width is Qt's.
class KeptSizeHints {
  public:
    struct Hints {
        QSize size, minimum;
    };
    static constexpr int kMaxKept = 4096;

    // Everything a label's or button's hint is worked out from, after its style sheet applied.
    static QString keyOf(const QWidget* w) {
        QString key = QString::fromLatin1(w->metaObject()->className());
        const auto part = [&key](const QString& s) {
            key += QChar(0x1F);
            key += s;
        };
        const auto number = [&part](qint64 n) { part(QString::number(n)); };
        part(w->font().key());
        number(w->logicalDpiY());
        number(qint64(qHash(w->styleSheet())));
        // Style sheets of the window around it and of the application cascade into its look.
        size_t around = qHash(qApp->styleSheet());
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) around = qHashMulti(around, p->styleSheet());
        number(qint64(around));
        part(w->style()->name());
        // Rules of those sheets may pick it by its name.
        part(w->objectName());
        const QMargins m = w->contentsMargins();
        for (int n : {m.left(), m.top(), m.right(), m.bottom(), w->minimumWidth(), w->minimumHeight(), w->maximumWidth(),
                      w->maximumHeight()})
            number(n);
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            part(label->text());
            number(label->pixmap().cacheKey());
            for (int n : {int(label->alignment()), label->margin(), label->indent(), int(label->textFormat()),
                          int(label->wordWrap()), int(label->textInteractionFlags()), label->frameWidth()})
                number(n);
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            part(button->text());
            number(button->icon().cacheKey());
            number(button->iconSize().width());
            number(button->iconSize().height());
            if (const auto* push = qobject_cast<const QPushButton*>(w)) {
                for (bool b : {push->isFlat(), push->autoDefault(), push->isDefault(), push->menu() != nullptr}) number(b);
            } else if (const auto* tool = qobject_cast<const QToolButton*>(w)) {
                for (int n : {int(tool->toolButtonStyle()), int(tool->arrowType()), int(tool->popupMode()), int(tool->autoRaise())})
                    number(n);
            }
        }
        return key;
    }

    static QHash<QString, Hints>& table() {
        static QHash<QString, Hints> kept;
        return kept;
    }
    static Hints& entry(const QString& key) {
        QHash<QString, Hints>& kept = table();
        // Texts of the user's own (an organisation, a chat id) make new keys: a bound on them.
        if (kept.size() >= kMaxKept && !kept.contains(key)) kept.clear();
        return kept[key];
    }
};

// `W` (QLabel, QPushButton, QToolButton) with its hints kept in KeptSizeHints.
template <class W> class KeptSizeHint : public W {
  public:
    using W::W;

    QSize sizeHint() const override {
        this->ensurePolished();
        const QString key = KeptSizeHints::keyOf(this);
        if (const QSize s = KeptSizeHints::entry(key).size; s.isValid()) return s;
        const QSize s = W::sizeHint();
        KeptSizeHints::entry(key).size = s;
        return s;
    }
    QSize minimumSizeHint() const override {
        this->ensurePolished();
        const QString key = KeptSizeHints::keyOf(this);
        if (const QSize m = KeptSizeHints::entry(key).minimum; m.isValid()) return m;
        // Worked out first: a button's minimum asks for its size hint, which may fill the entry.
        const QSize m = W::minimumSizeHint();
        KeptSizeHints::entry(key).minimum = m;
        return m;
    }
};

} // namespace zelvora
