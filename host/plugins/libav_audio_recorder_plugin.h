#pragma once

#include "platform/audio_recorder_plugin.h"

#include <memory>

namespace zelvora::host {

// Records the sound server's default source through libavdevice's PulseAudio input, encodes
// with libavcodec's AAC encoder and writes libavformat's MP4 on a thread of its own.
class LibavAudioRecorderPlugin final : public AudioRecorderPlugin {
  public:
    LibavAudioRecorderPlugin();
    ~LibavAudioRecorderPlugin() override;

    QFuture<bool> hasPermission() override;
    QFuture<bool> start(const QString& path) override;
    QFuture<bool> stop() override;
    void cancel() override;
    bool isRecording() const override;

    struct Run;

  private:
    void _join();

    // Shared with its threads: the source's reader may outlive the recording by one read.
    std::shared_ptr<Run> _run;
};

} // namespace zelvora::host
