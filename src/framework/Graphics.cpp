/*
 * Draws shapes, text and pictures through a QPainter that is either borrowed from the caller or
 * opened on a device at the first drawing call. The setters only store colour, transparency and
 * font; P() puts them on the painter again at every drawing call, so a method may change pen or
 * brush without restoring them. End closes a painter opened here and leaves a borrowed one alone.
 * The text measures build the same font and need no painter.
 */
#include "framework/Graphics.h"

#include "framework/Picture.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTransform>

#include <cmath>

// Width and height are only kept for the caller to read; no drawing call clips to them.
Graphics::Graphics(QPainter* painter, int width, int height) : painter_(painter), width_(width), height_(height) {}
Graphics::Graphics(QPaintDevice* device, int width, int height) : device_(device), width_(width), height_(height) {}
// A painter still open is ended here, so the device must outlive this object unless End came
// first.
Graphics::~Graphics() { End(); }

void Graphics::End() {
    if (owned_) {
        owned_->end();
        owned_.reset();
        // Cleared so that the next drawing call on the device opens a new painter instead of using
        // the deleted one.
        painter_ = nullptr;
    }
}

QPainter* Graphics::P() {
    if (!painter_ && device_) {
        owned_ = std::make_unique<QPainter>(device_);
        owned_->setRenderHint(QPainter::Antialiasing);
        owned_->setRenderHint(QPainter::TextAntialiasing);
        painter_ = owned_.get();
    }
    Prepare(painter_);
    return painter_;
}

void Graphics::Prepare(QPainter* p) const {
    // Transparency 25 gives opacity 0.75; values outside 0 to 100 are held at the nearer end.
    p->setOpacity(std::clamp(1.0 - transparency_ / 100.0, 0.0, 1.0));
    p->setPen(color_);
    p->setBrush(color_);
    p->setFont(CurrentFont());
}

QFont Graphics::FontFor(const QString& name, double size, bool bold) {
    const bool system = name.isEmpty() || name.compare(QLatin1String("System"), Qt::CaseInsensitive) == 0;
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (!system) {
        f = QFont(name);
        f.setStyleHint(QFont::SansSerif);
    }
    // The layouts are designed at 72 points per inch: a design point is a pixel, whatever the
    // desktop's own font size, so every caption keeps its designed room.
    f = Resized(f, size);
    f.setBold(bold);
    return f;
}

QFont Graphics::Resized(QFont font, double size) {
    // Qt refuses a pixel size of 0 or less: 0 becomes 13, and 0.3, which rounds to 0, becomes 1.
    font.setPixelSize(std::max(1, qRound(size > 0 ? size : SystemFontSize)));
    return font;
}

QFont Graphics::FittingFont(const QFont& font, const QStringList& lines, int room) {
    const auto fits = [&](const QFont& f) {
        const QFontMetrics fm(f);
        for (const QString& line : lines)
            if (fm.horizontalAdvance(line) > room) return false;
        return true;
    };
    if (room <= 0 || fits(font)) return font;
    QFont f = font;
    // Narrowing comes before shrinking, and the sizes tried below keep the condensed stretch.
    for (int stretch : {int(QFont::SemiCondensed), int(QFont::Condensed)}) {
        f.setStretch(stretch);
        if (fits(f)) return f;
    }
    const int designed = font.pixelSize() > 0 ? font.pixelSize() : qRound(SystemFontSize);
    // From 13 pixels the sizes tried are 12, 11, 10 and 9, as 13 * 3 / 4 is 9 in whole numbers.
    for (int size = designed - 1; size >= std::max(1, designed * 3 / 4); --size) {
        f.setPixelSize(size);
        if (fits(f)) return f;
    }
    return f;
}

void Graphics::FillRectangle(double x, double y, double w, double h) {
    QPainter* p = P();
    p->fillRect(QRectF(x, y, w, h), color_);
}

void Graphics::FillRoundRectangle(double x, double y, double w, double h, double arcW, double arcH) {
    QPainter* p = P();
    p->setPen(Qt::NoPen);
    // The arcs are given as full widths and heights, Qt wants radii: hence the halves.
    p->drawRoundedRect(QRectF(x, y, w, h), arcW / 2, arcH / 2);
}

void Graphics::DrawRectangle(double x, double y, double w, double h) {
    QPainter* p = P();
    p->setBrush(Qt::NoBrush);
    // The one-pixel pen is centred on its path: with x 10 and w 5 the path runs from 10.5 to 14.5
    // and covers pixels 10 to 14.
    p->drawRect(QRectF(x + 0.5, y + 0.5, w - 1, h - 1));
}

void Graphics::FillOval(double x, double y, double w, double h) {
    QPainter* p = P();
    p->setPen(Qt::NoPen);
    p->drawEllipse(QRectF(x, y, w, h));
}

void Graphics::DrawLine(double x1, double y1, double x2, double y2) { P()->drawLine(QPointF(x1, y1), QPointF(x2, y2)); }

void Graphics::ClearRectangle(double x, double y, double w, double h) {
    QPainter* p = P();
    if (device_) {
        // Prepare does not reset the composition mode, so without save and restore later drawing
        // would erase too.
        p->save();
        p->setCompositionMode(QPainter::CompositionMode_Clear);
        p->fillRect(QRectF(x, y, w, h), Qt::transparent);
        p->restore();
    } else {
        p->eraseRect(QRectF(x, y, w, h));
    }
}

void Graphics::DrawPicture(const Picture& pic, double x, double y) {
    DrawPicture(pic, x, y, pic.Width(), pic.Height());
}

void Graphics::DrawPicture(const Picture& pic, double x, double y, double width, double height) {
    QPainter* p = P();
    const QRectF target(x, y, width, height);
    const QImage& image = pic.Image();
    // Drawn at another size than its own (double-size artwork on a screen at scale 1), the
    // picture is resampled once and its rendition then drawn pixel for pixel.
    if (p->deviceTransform().type() <= QTransform::TxScale && !image.isNull()) {
        const QRectF device = p->deviceTransform().mapRect(target);
        const QSize pixels(qRound(device.width()), qRound(device.height()));
        // Only a target of whole device pixels qualifies: a width of 33 at scale 1.25 is 41.25,
        // off by 0.25, and goes to the smooth sampling below.
        if (pixels != image.size() && pixels.width() > 0 && pixels.height() > 0 &&
            std::abs(device.width() - pixels.width()) < 0.01 && std::abs(device.height() - pixels.height()) < 0.01) {
            p->drawImage(target, pic.Resampled(pixels));
            return;
        }
    }
    // Smooth sampling keeps double-size artwork sharp when a screen at scale 1 halves it.
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->drawImage(target, image);
}

void Graphics::DrawText(const QString& s, double x, double y, double wrapWidth) {
    QPainter* p = P();
    if (wrapWidth <= 0) {
        p->drawText(QPointF(x, y), s);
        return;
    }
    const QFontMetricsF fm(p->font());
    QTextLayout layout(s, p->font());
    layout.beginLayout();
    double top = y - fm.ascent();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides how much text this line takes, so it is set before the next line is
        // created.
        line.setLineWidth(wrapWidth);
        // Positions are relative to the layout's origin, one ascent above y: the first line sits
        // at 0 with its baseline on y, and with a spacing of 15 the next sits at 15.
        line.setPosition(QPointF(0, top - y + fm.ascent()));
        top += fm.lineSpacing();
    }
    layout.endLayout();
    layout.draw(p, QPointF(x, y - fm.ascent()));
}

double Graphics::TextWidth(const QString& s) const { return QFontMetricsF(CurrentFont()).horizontalAdvance(s); }
double Graphics::TextHeight() const { return QFontMetricsF(CurrentFont()).height(); }
double Graphics::TextAscent() const { return QFontMetricsF(CurrentFont()).ascent(); }
