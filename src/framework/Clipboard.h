#pragma once

#include <QString>

// The system clipboard, as plain text. Main thread only; without a GUI application
// the clipboard reads as empty and ignores what is set.
class Clipboard {
public:
    Clipboard() = default;

    QString Text() const;
    // Replaces whatever the clipboard held.
    void SetText(const QString& text);
    // Nothing to release: the system keeps the data.
    void Close() {}
};
