/*
 * One shared QObject gives texts by key, with or without named parameters, and reports the UI
 * language code, which starts as "en".
 */
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace zelvora {

// Localisation lookups. (Being completed: tables, fallbacks, placeholders.)
class L10nService : public QObject {
    Q_OBJECT
public:
    static L10nService& instance();
    QString tr(const QString& key) const;
    QString t(const QString& key, const QVariantMap& params) const;
    QString uiLanguage() const { return _lang; }

Q_SIGNALS:
    void changed();

private:
    QString _lang = QStringLiteral("en");
};

} // namespace zelvora
