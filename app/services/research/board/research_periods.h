#pragma once

#include "services/research/board/research_cards.h"

#include <QString>
#include <QStringList>
#include <array>

namespace zelvora {

// The ages of the faith that cards are placed, coloured and labelled by. Period names are
// Korean texts stored in cards and shown in English through fixed tables.

inline constexpr int kRsPhaseCount = 12;
inline constexpr int kRsPhaseUnknown = 11;
const QStringList& kRsPhases();

struct RsDate {
    int y;
    int m;
    int d;
};
// Boundary i is the first day of period i + 1.
extern const std::array<RsDate, 10> kRsPhaseBounds;

struct RsEraRow {
    qint64 start;
    qint64 end;
    const char* shortName;
    const char* longName;
    quint32 color;
};
// A year y is in row i when start <= y < end.
extern const std::array<RsEraRow, 10> kRsEraTable;

const QStringList& kRsLifePhases();
const QStringList& kRsLifeTracks();
extern const std::array<quint32, 10> kRsCatPalette;

// The period of a date; empty when the year text holds no number.
QString rsPhaseForYmd(const QString& year, const QString& mon, const QString& day);
// Memoised in the event while its date and phase stay the same.
QString rsEraOf(const ResearchEvent& event);
QString _rsEraOf0(const ResearchEvent& event);
QString rsStoryEra(const ResearchStory& story);
QString rsPhaseShown(const QString& phase);
int rsPhaseRank(const QString& phase);
QString rsEraName(const QString& era);
// The row of kRsEraTable, or -1 (also for the no-year value).
int rsEraIdx(qint64 year);
// The row's colour, 0 (transparent) without a row.
quint32 rsEraColor(qint64 year);

// 1 world, 2 nation, 3 region and person; 0 none.
QString rsGradeName(int grade);
int rsGradeOf(const ResearchEvent& event);
void rsSetGrade(ResearchEvent& event, int grade);
// Ungraded events sort last.
int rsGradeRank(const ResearchEvent& event);
quint32 rsGradeColor(int grade);
// The length of the grade head that begins the Korean or English note, with the white space
// around it; -1 without one.
qsizetype rsKoGradeHeadLen(const QString& note);
qsizetype rsEnGradeHeadLen(const QString& noteEn);

QString rsStoryCat(const ResearchStory& story);
QString rsStoryCatLabel(const QString& cat);
quint32 rsCatColor(const QString& cat);
// The founders' lives and writings get a warm background; other tracks the theme's card colour.
quint32 rsCardBg(bool darkTheme, quint32 themeCardColor, const QString& track);

QString kRsInsightLabel();
// The word on the insight badge.
QString rsInsightWord();

} // namespace zelvora
