#pragma once

#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace zelvora {

class RecipientOptionList;

namespace test {
struct RecipientChipsProbe;
}

// One suggestion of the autocomplete: a contact's effective name and one of its e-mails as stored.
struct ContactEmailOption {
    QString name;
    QString email;
    bool operator==(const ContactEmailOption&) const = default;
};

// The chips under a recipient field: one per entry of the field's text, showing whether each
// entry is a well-formed address and whose it is. The field (`controller`) holds the text; the
// chips only read it and edit it through the delete marks. Rebuilt on every change of the text.
class RecipientChips : public QWidget {
    Q_OBJECT
  public:
    // `phone`: the compact layout, more than 3 entries showing as 2 chips and a "+n" chip.
    // `inSheet`: the chips of the sheet that lists every entry, with name and address together.
    explicit RecipientChips(QLineEdit* controller, bool phone = false, QWidget* parent = nullptr, bool inSheet = false);

    // The entries of a recipient text: split at "," and ";", trimmed, empty pieces dropped.
    static QStringList parse(const QString& text);
    // The chip's text: the name of the contact owning the address, else the entry's display
    // name, else the address.
    static QString labelOf(const QString& entry);
    // A bare address or "Name <address>", the address well formed; CR, LF or NUL never are.
    static bool valid(const QString& entry);

    // What one chip shows, where it is drawn and what a press on it does.
    struct Face {
        enum class Kind { entry, more };
        Kind kind = Kind::entry;
        QString entry;
        QString text;
        QString tooltip;
        bool valid = true;
        QRectF rect;      // in the widget
        QRectF deleteBox; // the delete mark of an entry chip
    };
    // The chips as laid out now.
    const QList<Face>& faces() const { return _faces; }
    QLineEdit* controller() const { return _controller; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  Q_SIGNALS:
    // After a delete mark changed the field's text.
    void entryRemoved(const QString& entry);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

  private:
    friend struct test::RecipientChipsProbe;

    static const QRegularExpression& _emailRe();
    static QString _addrOf(const QString& entry);
    Face _chip(const QString& entry, bool inSheet) const;
    void _edit(const QString& entry);
    void _remove(const QString& entry);
    void _openAll();
    void _rebuild();
    // Places the faces in rows of `width`; the height they take.
    int _layout(QList<Face>& faces, int width) const;
    QSizeF _chipSize(const Face& face, int width) const;

    QPointer<QLineEdit> _controller;
    bool _phone;
    bool _inSheet;
    QList<Face> _faces;
};

// A recipient text field with suggestions from the contacts for the address being typed. The
// host reads and sets its text and hears `textChanged`, also for changes made by the chips.
class ContactsAutocomplete : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kMaxOptions = 8;
    static constexpr int kListWidth = 380;
    static constexpr int kListHeight = 240;

    ContactsAutocomplete(const QString& label, const QString& hint, QWidget* parent = nullptr);
    ~ContactsAutocomplete() override;

    QString text() const { return _edit->text(); }
    void setText(const QString& text) { _edit->setText(text); }
    QLineEdit* lineEdit() const { return _edit; }
    // The suggestions on show now (empty when the list is closed).
    QList<ContactEmailOption> shownOptions() const;
    // The list's widget while it is open, for a picture.
    QWidget* optionList() const;
    // Takes one of the shown suggestions, as a click on its row does.
    void choose(int row);

    // The address being typed: the text after the last ",", trimmed.
    static QString _currentToken(const QString& text);
    // At most 8 e-mails of the loaded contacts, in store order, whose e-mail, name or
    // organisation holds the token.
    static QList<ContactEmailOption> _options(const QString& token);
    // The text with its last token replaced by the chosen e-mail and ", ".
    static QString _replaceLastToken(const QString& text, const QString& email);

  Q_SIGNALS:
    void textChanged(const QString& text);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void _suggest();
    void _closeList();
    void _placeList();

    QLineEdit* _edit;
    QPointer<RecipientOptionList> _list;
};

} // namespace zelvora
