// What the program says of its build. Alone in its file: a new build day recompiles only this.
#include "app/App.h"

#include "helpers/Fncts.h"
#include "texts/Localisation.h"

#include "VelutraBuildDate.h"

#include <QSysInfo>

QString App::BuildDate() { return QStringLiteral(VELUTRA_BUILD_DATE); }

QString App::BuildDescription(const QString& separator) {
    return Fncts::TypeCompil(separator, Localisation::BitsText(QSysInfo::WordSize));
}
