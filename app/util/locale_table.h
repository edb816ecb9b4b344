#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace zelvora {

// One language the application can offer as UI, glossary or translation language.
struct LocaleInfo {
    QString code;
    QString nativeName;
    QString englishName;
    bool rtl = false;
};

// Every known language, in its fixed order (the ten first-class UI languages first), by code.
class LocaleTable {
  public:
    explicit LocaleTable(QList<LocaleInfo> rows);

    const QList<LocaleInfo>& rows() const { return _rows; }
    const LocaleInfo* find(const QString& code) const;
    bool contains(const QString& code) const { return _index.contains(code); }
    qsizetype size() const { return _rows.size(); }
    QList<LocaleInfo>::const_iterator begin() const { return _rows.cbegin(); }
    QList<LocaleInfo>::const_iterator end() const { return _rows.cend(); }

  private:
    QList<LocaleInfo> _rows;
    QHash<QString, qsizetype> _index;
};

// The process-wide table, built on first use.
const LocaleTable& kLocaleByCode();

// Names fall back to the code itself for a code without a row.
QString localeNativeName(const QString& code);
QString localeEnglishName(const QString& code);
// "Korean (한국어)"; just the English name when both names agree.
QString localeDisplayName(const QString& code);
bool localeIsRtl(const QString& code);
// Flag emoji for the language picker; the globe U+1F310 when the code has none.
QString localeFlag(const QString& code);
// Maps an operating-system language tag (en-US, zh-Hant-TW, zh_HK) to the UI language to start with.
QString systemLocaleToAppCode(const QString& tag);

} // namespace zelvora
