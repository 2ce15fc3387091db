#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include "framework/Graphics.h"

// A bitmap picture: blank of a given size (transparent), or read from a file.
class Picture {
public:
    Picture() = default;
    Picture(int width, int height);
    Picture(const Picture& other) : image_(other.Image()) {}
    Picture& operator=(const Picture& other);
    ~Picture();

    // A picture read from an image file; IsNull() when it cannot be read. Artwork made at
    // several pixels per point gives that ratio (2 for double-size artwork): the picture then
    // measures and draws at its size in points, with every pixel kept for sharp screens.
    static Picture Open(const QString& path, double devicePixelRatio = 1.0);

    bool IsNull() const { return image_.isNull(); }
    // Size in points.
    int Width() const;
    int Height() const;
    double DevicePixelRatio() const { return image_.devicePixelRatio(); }
    // Drawing into the picture; also measures text (TextWidth) with its font settings.
    ::Graphics& Graphics();
    // The pixels, drawing so far included.
    const QImage& Image() const;
    // The pixels smoothly resampled to that many device pixels, kept for the next call: a picture
    // drawn at another size than its own is resampled once instead of at every paint. Like all
    // painting, on the main thread only.
    const QImage& Resampled(QSize devicePixels) const;

private:
    mutable QImage image_;
    mutable std::unique_ptr<::Graphics> graphics_;
    mutable QImage resampled_;
    mutable qint64 resampledFrom_ = 0;  // the pixels it was made from
};
