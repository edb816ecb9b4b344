#pragma once

#include "platform/native_plugin.h"

#include <QFuture>
#include <QString>

namespace zelvora {

// The microphone: one recording at a time, AAC-LC at 128 kbit/s, 44,100 Hz, two channels, in an
// MP4 file (".m4a"), with no gain control, echo cancelling or noise suppression of its own.
// Called from the UI thread; the encoding runs elsewhere.
class AudioRecorderPlugin : public NativePlugin {
  public:
    PluginId id() const override { return PluginId::AudioRecorder; }
    QString registrarName() const override { return QStringLiteral("AudioRecorderPlugin"); }

    // Whether a capture source opens now: false with no sound server or no source.
    virtual QFuture<bool> hasPermission() = 0;
    // Starts recording into `path` (created or replaced). Finishes true once the source and the
    // file are open; false when either fails or a recording runs already, and then no file is left.
    virtual QFuture<bool> start(const QString& path) = 0;
    // Ends the recording. Finishes true when the file was closed whole with sound in it; false
    // otherwise, and then the file is gone. A source lost mid-recording ends the file where the
    // sound stopped, which this still answers.
    virtual QFuture<bool> stop() = 0;
    // Ends the recording at once and deletes its file. Harmless when none runs.
    virtual void cancel() = 0;
    virtual bool isRecording() const = 0;
};

} // namespace zelvora
