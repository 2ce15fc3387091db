#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>
#include <memory>

class QPainter;
class QPaintDevice;
class Picture;

// Drawing into a canvas or a picture, with the framework's coordinates: DrawText's y is the
// baseline, Transparency runs from 0 (opaque) to 100 (invisible).
class Graphics {
public:
    // Draws through an active painter (a canvas's Paint).
    Graphics(QPainter* painter, int width, int height);
    // Draws into a device, opening a painter on the first drawing call (a picture).
    Graphics(QPaintDevice* device, int width, int height);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }

    QColor DrawingColor() const { return color_; }
    void SetDrawingColor(const QColor& c) { color_ = c; }
    double Transparency() const { return transparency_; }
    void SetTransparency(double t) { transparency_ = t; }
    QString FontName() const { return fontName_; }
    void SetFontName(const QString& name) { fontName_ = name; }
    double FontSize() const { return fontSize_; }
    void SetFontSize(double size) { fontSize_ = size; }
    bool Bold() const { return bold_; }
    void SetBold(bool b) { bold_ = b; }

    void FillRectangle(double x, double y, double w, double h);
    void FillRoundRectangle(double x, double y, double w, double h, double arcW, double arcH);
    void DrawRectangle(double x, double y, double w, double h);
    void FillOval(double x, double y, double w, double h);
    void DrawLine(double x1, double y1, double x2, double y2);
    // Back to transparent (picture) or to the widget's background (canvas).
    void ClearRectangle(double x, double y, double w, double h);
    // At the picture's size in points.
    void DrawPicture(const Picture& p, double x, double y);
    // Scaled to the rectangle given.
    void DrawPicture(const Picture& p, double x, double y, double width, double height);
    // wrapWidth > 0 wraps the text into lines of at most that width.
    void DrawText(const QString& s, double x, double y, double wrapWidth = 0);
    double TextWidth(const QString& s) const;
    double TextHeight() const;
    double TextAscent() const;

    // Ends drawing into a device so that its pixels can be read.
    void End();

    // A font by name ("System" or "" = the desktop's interface family; an unknown family falls
    // back to a similar one), size in design points, drawn as that many pixels (0 = the
    // designed system size).
    static QFont FontFor(const QString& name, double size, bool bold = false);
    // The same font at another size in design points (0 = the designed system size).
    static QFont Resized(QFont font, double size);
    static constexpr double SystemFontSize = 13;
    // The font itself when every line fits room pixels; else a condensed cut of it, else a
    // smaller size down to three quarters of it, the first that fits (the smallest when none).
    static QFont FittingFont(const QFont& font, const QStringList& lines, int room);

private:
    QPainter* P();
    void Prepare(QPainter* p) const;
    QFont CurrentFont() const { return FontFor(fontName_, fontSize_, bold_); }

    QPainter* painter_ = nullptr;
    std::unique_ptr<QPainter> owned_;
    QPaintDevice* device_ = nullptr;
    int width_, height_;
    QColor color_ = Qt::black;
    double transparency_ = 0;
    QString fontName_ = QStringLiteral("System");
    double fontSize_ = 0;
    bool bold_ = false;
};
