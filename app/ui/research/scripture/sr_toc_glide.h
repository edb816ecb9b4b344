#pragma once

class QListWidget;
class QString;

namespace zelvora {

// Brings entry `row` of the contents to the middle of its list, gliding over 120 ms, or at once
// when `glide` is false. A row outside the list does nothing.
void srTocGlideTo(QListWidget* list, int row, bool glide = true);
// The same for the entry of a chapter code, when it is listed.
void srTocGlideToChapter(QListWidget* list, const QString& ch);

} // namespace zelvora
