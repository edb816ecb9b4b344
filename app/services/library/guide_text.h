#pragma once

#include <QString>

namespace zelvora {

// The guide's link addresses and title text, shared by the guide's layout and its service.
class GuideText {
  public:
    static QString folderUri(const QString& folderId);
    static QString docUri(const QString& folderId, const QString& placementId);
    // Composes decomposed Hangul syllables and common accented Latin letters (not a full
    // normalisation); text without jamo or combining marks comes back unchanged.
    static QString nfc(const QString& text);
};

} // namespace zelvora
