#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace zelvora {

class AudioRecorderPlugin;

// The microphone of the journal, through the host's recorder. The file grows in a hidden folder
// beside the journal and takes its name there only when the recording ended well, so a recording
// that was dropped or cut off never shows as a journal file.
class JournalRecorder : public QObject {
    Q_OBJECT
  public:
    explicit JournalRecorder(QObject* parent = nullptr);
    ~JournalRecorder() override;

    // Starts recording for `target` (a path in the journal folder); true once the source and
    // the file are open, false when no capture source opens (no sound server, no source, no
    // recorder), when a recording runs already, or when the target's folder cannot be used.
    QCoro::Task<bool> start(QString target);
    // Ends the recording; the path of the finished file, or none when nothing whole was written.
    QCoro::Task<std::optional<QString>> stop();
    // Ends the recording at once and deletes what it wrote.
    void drop();
    bool recording() const { return _active; }
    // The file being written, empty when none.
    QString partPath() const { return _part; }

    // The hidden folder of unfinished recordings beside `journalDir`.
    static QString partFolder(const QString& journalDir);

  Q_SIGNALS:
    void started();

  private:
    void _sweep(const QString& folder);

    // The recorder while this one's recording runs on it.
    AudioRecorderPlugin* _plugin = nullptr;
    bool _active = false;
    // Moves on at each drop, so a start that was waiting on the source gives up.
    int _generation = 0;
    QString _part;
    QString _target;
};

} // namespace zelvora
