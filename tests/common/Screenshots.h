#pragma once

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QWidget>

namespace testsupport {

// A dark desktop's palette made from `light`.
inline QPalette darkPalette(const QPalette& light) {
    QPalette dark = light;
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(45, 45, 45)}, {QPalette::WindowText, QColor(225, 225, 225)},
                                {QPalette::Base, QColor(30, 30, 30)}, {QPalette::Text, QColor(225, 225, 225)},
                                {QPalette::Button, QColor(60, 60, 60)}, {QPalette::ButtonText, QColor(225, 225, 225)}})
        dark.setColor(role, colour);
    return dark;
}

// Writes <name>-light.png and <name>-dark.png of a window into the test's folder, for a look by eye.
inline bool saveLightAndDark(QWidget* window, const QString& name) {
    const QPalette light = QApplication::palette();
    bool saved = true;
    for (const auto& [scheme, palette] : {std::pair{"light", light}, std::pair{"dark", darkPalette(light)}}) {
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        saved = window->grab().toImage().save(QDir::current().filePath(name + "-" + QLatin1String(scheme) + ".png")) && saved;
    }
    QApplication::setPalette(light);
    return saved;
}

}  // namespace testsupport
