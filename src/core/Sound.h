#pragma once

#include <QString>
#include <memory>

// A sound effect played from a WAV file through libcanberra (the desktop's event-sound service),
// which is loaded and opened in the background the first time sounds are wanted.
// Play, Stop and Volume are meant for the main thread; IsPlaying may be read from any thread.
// Play and Stop never wait for the audio driver: their calls into libcanberra are queued to the
// library's sound thread and made there in the order given. Without an audio device nothing
// sounds and nothing blocks: the sound reports itself playing only until its queued play fails.
//
// The playing state comes from libcanberra's completion callback, bounded by the file's own
// length (plus a margin), so a lost callback can never keep a wait alive for ever.
class Sound {
public:
    // Starts readying the sound library in the background, so that the first Play does not
    // wait for it; returns at once, any thread. Open does this too.
    static void Prepare();

    // Opens a WAV file: nullptr when it is missing or not a readable RIFF/WAVE file.
    static std::shared_ptr<Sound> Open(const QString& nativePath);

    // A sound of that file and length (seconds); Open checks the file, this does not.
    Sound(const QString& nativePath, double durationSeconds);
    virtual ~Sound();
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // Starts the sound (a sound already playing starts over); playing from the moment it
    // returns. Raises IOException when the file cannot be opened; an absent audio device is
    // not a failure.
    virtual void Play();
    virtual bool IsPlaying() const;
    virtual void Stop();
    // A new sound on the same file with the same volume, playable over this one.
    virtual std::shared_ptr<Sound> Clone() const;

    // 0 (silent) to 100 (the file's own level).
    int Volume() const { return volume_; }
    void SetVolume(int v);

    QString Path() const { return path_; }
    double Duration() const { return duration_; }

    // Sounds the desktop theme's alert, after the sounds queued before it; False when nothing
    // could be played. Waits for the play to be handed to the audio driver.
    static bool PlayAlert();

    // Playing state shared with libcanberra's completion reports (internal).
    struct PlayState;

private:
    QString path_;
    double duration_ = 0;
    int volume_ = 100;
    unsigned id_;
    bool played_ = false;
    const std::shared_ptr<PlayState> state_;
};
