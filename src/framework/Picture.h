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

    // A picture read from an image file; IsNull() when it cannot be read.
    static Picture Open(const QString& path);

    bool IsNull() const { return image_.isNull(); }
    int Width() const { return image_.width(); }
    int Height() const { return image_.height(); }
    // Drawing into the picture; also measures text (TextWidth) with its font settings.
    ::Graphics& Graphics();
    // The pixels, drawing so far included.
    const QImage& Image() const;

private:
    mutable QImage image_;
    mutable std::unique_ptr<::Graphics> graphics_;
};
