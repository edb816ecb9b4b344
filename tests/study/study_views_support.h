#pragma once

#include "support/temp_home.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>
#include <initializer_list>

namespace zelvora::test {

struct FourColPara {
    const char* num;
    const char* en;
    const char* done;
    const char* term;
};

// A scripture file in the fixed columns: number, English, translation and term map.
inline QJsonObject fourColFile(std::initializer_list<FourColPara> paras, const char* title = "Test scripture") {
    QJsonArray list;
    for (const FourColPara& p : paras)
        list.append(QJsonObject{{"num", QString::fromUtf8(p.num)},
                                {"en", QString::fromUtf8(p.en)},
                                {"done", QString::fromUtf8(p.done)},
                                {"term", QString::fromUtf8(p.term)}});
    return QJsonObject{{"title", QString::fromUtf8(title)}, {"paragraphs", list}};
}

// A file that declares its own columns a, b and c.
inline QJsonObject fileColumnFile() {
    QJsonArray cols{QJsonObject{{"id", "a"}, {"label", "Alpha"}}, QJsonObject{{"id", "b"}, {"label", "Beta"}},
                    QJsonObject{{"id", "c"}, {"label", "Gamma"}}};
    QJsonArray paras{
        QJsonObject{{"num", "1"},
                    {"en", "alpha text"},
                    {"cells", QJsonObject{{"a", "first ALPHA cell"}, {"b", "cellword"}, {"c", ""}}}},
        QJsonObject{{"num", "2"}, {"en", "other"}, {"cells", QJsonObject{{"a", "second"}, {"b", "x"}, {"c", "y"}}}},
    };
    return QJsonObject{{"title", "Columns"}, {"columns", cols}, {"paragraphs", paras}};
}

// The text of a view marked as one part of a card or block ("readerLeft", "ebookRight", ...).
template <class T> T* findPart(QWidget* in, const char* part) {
    for (T* w : in->findChildren<T*>())
        if (w->property("part").toString() == QLatin1String(part)) return w;
    return nullptr;
}

inline void saveShot(QWidget* w, const char* name) {
    w->grab().toImage().save(screenshotFolder() + QLatin1Char('/') + QString::fromLatin1(name));
}

} // namespace zelvora::test
