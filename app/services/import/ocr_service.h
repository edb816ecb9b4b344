#pragma once

#include <QMutex>
#include <QString>
#include <optional>

namespace zelvora {

// Text recognition for PDFs whose text layer is glyph garbage. This platform has none: the
// service says so and refuses.
class OcrService {
  public:
    static OcrService& instance();

    // Remembered from the first question on.
    bool isVisionAvailable();
    // Always throws StateError ("ocrVisionMacosOnly").
    QString ocrPdfWithVision(const QString& path);

  private:
    OcrService() = default;
    QMutex _lock;
    std::optional<bool> _visionAvailable;
};

OcrService& ocrService();

} // namespace zelvora
