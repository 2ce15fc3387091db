#pragma once

#include <QString>
#include <QStringList>

// A kind of file the program names for dialogs and drops. Used as a text (ToText) it yields its
// Name and becomes known under that name, so a dialog given the name finds its extensions.
class FileType {
public:
    QString Name() const { return name_; }
    void SetName(const QString& n) { name_ = n; }
    // Extensions with their leading ".", separated by ";" (".*" = any extension).
    QString Extensions() const { return extensions_; }
    void SetExtensions(const QString& e) { extensions_ = e; }

    // The type as a text: its Name; registers it under that name.
    QString ToText() const;
    operator QString() const { return ToText(); }

    // Qt's name-filter form of the type registered under that name ("text (*.txt)"); a name
    // nobody registered gives "" (every file).
    static QString DialogFilter(const QString& name);

private:
    QString name_;
    QString extensions_;
};
