#pragma once

// The program's texts and Qt's own formats in a language while the object lives, as on a desktop
// set to it; afterwards the texts' defaults again, which the tests compare with.

#include "common/TestSupport.h"
#include "core/LocalizedStrings.h"

#include <QLocale>
#include <QString>

namespace testsupport {

class Language {
public:
    explicit Language(const char* locale) {
        LocalizedStrings::SetDefaultsOnly(false);
        LocalizedStrings::SetResourcesFolderOverride(sourceResources());
        LocalizedStrings::SetUserLocaleOverride(QString::fromLatin1(locale));
        QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    }
    ~Language() {
        QLocale::setDefault(before_);
        LocalizedStrings::SetUserLocaleOverride(QString());
        LocalizedStrings::SetResourcesFolderOverride(QString());
        LocalizedStrings::SetDefaultsOnly(true);
    }
    Language(const Language&) = delete;
    Language& operator=(const Language&) = delete;

private:
    const QLocale before_;
};

}  // namespace testsupport
