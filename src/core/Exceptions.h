#pragma once

#include <QString>
#include <stdexcept>
#include <string>

// The framework reports failures by raising these; long operations catch them at their top.
class RuntimeException : public std::runtime_error {
public:
    explicit RuntimeException(const QString& message, int errorNumber = 0)
        : std::runtime_error(message.toStdString()), message_(message), errorNumber_(errorNumber) {}
    const QString& Message() const { return message_; }
    int ErrorNumber() const { return errorNumber_; }

private:
    QString message_;
    int errorNumber_;
};

// A file-system or process failure; ErrorNumber() is the errno value.
class IOException : public RuntimeException {
public:
    using RuntimeException::RuntimeException;
};

// A member used on an absent object (a Nil item, a missing parent).
class NilObjectException : public RuntimeException {
public:
    explicit NilObjectException(const QString& message = QStringLiteral("Nil object")) : RuntimeException(message) {}
};

// An index outside an array, a list or a control set.
class OutOfBoundsException : public RuntimeException {
public:
    explicit OutOfBoundsException(const QString& message = QStringLiteral("Out of bounds")) : RuntimeException(message) {}
};

// The explicit recursion depth limit was reached.
class StackOverflowException : public RuntimeException {
public:
    explicit StackOverflowException(const QString& message = QStringLiteral("Stack overflow")) : RuntimeException(message) {}
};

// Builds an IOException from errno and a context text ("rename /a/b").
IOException IOErrorFromErrno(int err, const QString& context);
