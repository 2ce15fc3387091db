#pragma once

#include <QString>
#include <functional>

// The framework's plain message: application-modal, one OK button.
void MessageBox(const QString& text);

// Tests: receives each message instead of showing it. An empty function shows them again.
void SetMessageBoxTestResponder(std::function<void(const QString& text)> responder);
