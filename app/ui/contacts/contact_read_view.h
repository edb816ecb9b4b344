#pragma once

#include "models/contact.h"

#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace zelvora {

// The contact as a card: avatar, names, chips, call, text and mail buttons, then its values by
// section. It shows what the editor holds, so edits show at once after "Done".
class ContactReadView : public QWidget {
    Q_OBJECT
  public:
    struct Actions {
        std::function<void()> onEdit, onDelete, onViewCard;
    };
    explicit ContactReadView(Actions actions, QWidget* parent = nullptr);

    // `shown` is the record built from the editor's current values; `fallbackName` the effective
    // name of the contact last handed in.
    void showValues(const Contact& shown, const QString& fallbackName);
    // The same, built when the card is next on screen (at once when it is): an editor opened
    // straight away never builds the card it hides.
    void showValuesWhenSeen(const Contact& shown, const QString& fallbackName);

    // The avatar's letter: the first user-perceived character of the name in upper case, or "?".
    static QString avatarText(const QString& name);
    // Up to three lines: street; city, region and postal code; country.
    static QString addressText(const ContactAddress& address);
    // Digits and "+*#,;" only.
    static QString dialable(const QString& number);
    // The number opened as tel: or sms:; false when the desktop took nothing (tests record here).
    using Launcher = std::function<bool(const QUrl&)>;
    static void setLauncherForTests(Launcher launcher);

    void _dial(const QString& number, bool sms = false);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* _roSection(const QString& headingKey, const QList<QWidget*>& rows);
    QWidget* _roRow(const QString& icon, const QString& value, const QString& type, bool link, std::function<void()> onTap,
                    const QString& tip, const QList<QWidget*>& trailing);
    QWidget* _chip(const QString& icon, const QString& text);
    QWidget* _pillBtn(const QString& key, const QString& icon, const QString& label, std::function<void()> onTap);
    void _mail(const QString& address);
    void _copy(const QString& number);

    Actions _actions;
    QWidget* _body = nullptr;
    std::optional<std::pair<Contact, QString>> _unbuilt;
};

} // namespace zelvora
