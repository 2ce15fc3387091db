#pragma once

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QWidget>

namespace testsupport {

// Writes <name>-light.png and <name>-dark.png of a window into the test's folder, for a look by eye.
inline bool saveLightAndDark(QWidget* window, const QString& name) {
    const QPalette light = QApplication::palette();
    QPalette dark = light;
    for (auto [role, colour] : {std::pair{QPalette::Window, QColor(45, 45, 45)}, {QPalette::WindowText, QColor(225, 225, 225)},
                                {QPalette::Base, QColor(30, 30, 30)}, {QPalette::Text, QColor(225, 225, 225)},
                                {QPalette::Button, QColor(60, 60, 60)}, {QPalette::ButtonText, QColor(225, 225, 225)}})
        dark.setColor(role, colour);
    bool saved = true;
    for (const auto& [scheme, palette] : {std::pair{"light", light}, std::pair{"dark", dark}}) {
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        saved = window->grab().toImage().save(QDir::current().filePath(name + "-" + QLatin1String(scheme) + ".png")) && saved;
    }
    QApplication::setPalette(light);
    return saved;
}

}  // namespace testsupport
