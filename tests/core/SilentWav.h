#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

// A silent mono 8 kHz 8-bit WAV of n samples.
inline QByteArray silentWav(std::uint32_t n) {
    QByteArray w;
    const auto u32 = [&w](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) w.append(char((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&w](std::uint16_t v) {
        w.append(char(v & 0xFF));
        w.append(char(v >> 8));
    };
    w.append("RIFF");
    u32(36 + n);
    w.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(8000);
    u16(1);
    u16(8);
    w.append("data");
    u32(n);
    w.append(QByteArray(int(n), char(0x80)));
    return w;
}

// A temporary folder holding one silent WAV of the given name and length in seconds.
struct SilentWavFile {
    QTemporaryDir dir;
    QString path;
    explicit SilentWavFile(double seconds, const QString& name = QStringLiteral("tick.wav"))
        : path(dir.filePath(name)) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly)) f.write(silentWav(std::uint32_t(seconds * 8000)));
    }
};
