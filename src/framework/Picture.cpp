/*
 * Keeps the pixels in image_ and creates a Graphics over them at the first request. Image() calls
 * End() on it before giving the pixels out, and copying, assigning and resampling all go through
 * Image().
 */
#include "framework/Picture.h"

#include "framework/Graphics.h"

Picture::Picture(int width, int height) : image_(width, height, QImage::Format_ARGB32_Premultiplied) {
    image_.fill(Qt::transparent);
}

Picture::~Picture() = default;

Picture& Picture::operator=(const Picture& other) {
    if (this != &other) {
        // The Graphics was made on the old image_, so it goes before the pixels are replaced.
        graphics_.reset();
        image_ = other.Image();
    }
    return *this;
}

Picture Picture::Open(const QString& path, double devicePixelRatio) {
    Picture p;
    p.image_ = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!p.image_.isNull() && devicePixelRatio > 0) p.image_.setDevicePixelRatio(devicePixelRatio);
    return p;
}

// An image 200 pixels wide at ratio 2 measures 100 points.
int Picture::Width() const { return qRound(image_.width() / image_.devicePixelRatio()); }
int Picture::Height() const { return qRound(image_.height() / image_.devicePixelRatio()); }

::Graphics& Picture::Graphics() {
    if (!graphics_) graphics_ = std::make_unique<::Graphics>(&image_, image_.width(), image_.height());
    return *graphics_;
}

const QImage& Picture::Image() const {
    if (graphics_) graphics_->End();
    return image_;
}

const QImage& Picture::Resampled(QSize devicePixels) const {
    const QImage& image = Image();
    // Changing a QImage changes its cacheKey, so a drawing made since the last call is resampled
    // anew.
    if (resampled_.isNull() || resampled_.size() != devicePixels || resampledFrom_ != image.cacheKey()) {
        resampled_ = image.scaled(devicePixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        resampledFrom_ = image.cacheKey();
    }
    return resampled_;
}
