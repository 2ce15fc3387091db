#include "helpers/FnctsData.h"
#include "helpers/FnctsSounds.h"

#include "framework/DesktopApplication.h"
#include "core/Exceptions.h"
#include "framework/Graphics.h"
#include "framework/MessageBox.h"
#include "framework/Picture.h"
#include "core/KnownFolder.h"
#include "core/RecordedMove.h"
#include "core/TextInputStream.h"
#include "core/TextOutputStream.h"
#include "helpers/FnctsState.h"

#include <QApplication>
#include <QFontDatabase>
#include <vector>

namespace Fncts {

namespace {

// An existing folder, or a link that resolves to one.
bool IsUsableFolder(const FolderItem& item) {
    if (!item || !item.Exists()) return false;
    if (!item.IsAlias()) return item.IsFolder();
    const FolderItem target(item.NativePath(), FolderItem::PathModes::Native, true);
    return target != item && target.Exists() && target.IsFolder();
}

// Creates a folder and the missing folders above it, as the XDG base-directory rules ask for
// the user's data folder (a new account may not have one yet); new folders get mode 0700.
void CreateFolderChain(const FolderItem& folder) {
    std::vector<FolderItem> missing;
    for (FolderItem f = folder; f && !f.Exists(); f = f.Parent()) missing.push_back(f);
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        it->CreateFolder();
        it->SetPermissions(0700);
    }
}

// The data folder inside `base`: the folder of that name, or, when something that is not a
// folder (a file, a dangling link) already has the name, the first free or folder-holding
// "<name> N". That entry is left untouched, and every launch finds the same replacement.
FolderItem DataFolderIn(const FolderItem& base) {
    const QString name = QString::fromUtf8(NomDossData);
    for (int n = 0; n <= 99; ++n) {
        const FolderItem candidate = base.Child(n == 0 ? name : name + QLatin1Char(' ') + QString::number(n), true);
        if (!candidate.Exists()) {
            candidate.CreateFolder();
            return candidate;
        }
        if (IsUsableFolder(candidate)) return candidate;
    }
    return {};
}

// Font tables.
QString& TpListText() {
    static QString text;
    return text;
}
std::function<QStringList()>& FamiliesSource() {
    static std::function<QStringList()> f;
    return f;
}

const QString kMarkFixed = QStringLiteral("\u2338");        // every character the same width
const QString kMarkDigitsPunct = QStringLiteral("\u2360");  // digits and punctuation of one width
const QString kMarkDigits = QStringLiteral("\u233B");       // digits of one width
const QString kMarkProportional = QStringLiteral("\u236F");
const QString kSystem = QStringLiteral("System");

FolderItem CacheFile() {
    if (!DossierPref) return {};
    return DossierPref.Child(QString::fromUtf8(NomFichFonts));
}

// The index of the first entry whose name (without its mark) is `name`, 0 when none.
int IndexOfFont(const QStringList& table, const QString& name) {
    for (int i = 0; i < table.size(); ++i)
        if (table.at(i).mid(1).compare(name, Qt::CaseInsensitive) == 0) return i;
    return 0;
}

QString Classify(Graphics& g, const QString& font) {
    g.SetFontName(font);
    if (g.TextWidth(QStringLiteral("023456789")) != g.TextWidth(QStringLiteral("111111111"))) return kMarkProportional;
    if (g.TextWidth(QStringLiteral("/-;")) != g.TextWidth(QStringLiteral(".,:"))) return kMarkDigits;
    if (g.TextWidth(QStringLiteral("abcempqw")) == g.TextWidth(QStringLiteral("dfijlstu")) &&
        g.TextWidth(QStringLiteral("ABCEMPQW")) == g.TextWidth(QStringLiteral("DFIJLSTU")))
        return kMarkFixed;
    return kMarkDigitsPunct;
}

int LoadFonts(const QString& fontName) {
    TabFontTailles = {QStringLiteral("0"),  QStringLiteral("6"),  QStringLiteral("7"),  QStringLiteral("8"),
                      QStringLiteral("9"),  QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("12"),
                      QStringLiteral("13"), QStringLiteral("14"), QStringLiteral("15"), QStringLiteral("16")};
    TabFontHauts = {QStringLiteral("0"),  QStringLiteral("+1"), QStringLiteral("+2"), QStringLiteral("+3"),
                    QStringLiteral("+4"), QStringLiteral("+5"), QStringLiteral("+6")};

    const FolderItem file = CacheFile();
    const bool haveFile = file && file.Exists();
    if (haveFile) {
        QString text;
        try {
            TextInputStream in = TextInputStream::Open(file.NativePath());
            in.SetEncoding(DefAppEncod);
            text = in.ReadAll();
            in.Close();
        } catch (const RuntimeException&) {
            // An unreadable cache counts as what could be read of it.
        }
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text.remove(QLatin1Char('\t'));
        TpListText() = text;
        TabFontNoms = text.split(QLatin1Char('\n'));
        TabFontNoms.removeIf([](const QString& e) { return e.size() < 2; });
    }

    if (!haveFile || TabFontNoms.isEmpty()) {
        TabFontNoms.append(kMarkProportional + kSystem);
    } else {
        int pos = -1;
        for (const QString& mark : {kMarkFixed, kMarkDigitsPunct, kMarkDigits, kMarkProportional}) {
            for (int i = 0; i < TabFontNoms.size() && pos < 0; ++i)
                if (TabFontNoms.at(i).compare(mark + kSystem, Qt::CaseInsensitive) == 0) pos = i;
            if (pos >= 0) break;
        }
        if (pos > 0) TabFontNoms.move(pos, 0);
        else if (pos < 0) TabFontNoms.insert(0, kMarkProportional + kSystem);
    }
    return IndexOfFont(TabFontNoms, fontName);
}

void SaveFonts() {
    std::optional<TextOutputStream> out = WriteFontsCache();
    try {
        if (out) out->Close();
    } catch (const RuntimeException&) {
        // The cache is rebuilt on request; a failed write only costs a rescan.
    }
}

int ScanFonts(const QString& fontName) {
    TabFontNoms.clear();
    Picture pic(600, 60);
    Graphics& g = pic.Graphics();
    g.SetFontSize(16);
    QStringList lists[4];  // fixed, digits and punctuation, digits, proportional
    const QStringList families = FamiliesSource() ? FamiliesSource()() : QFontDatabase::families();
    for (const QString& family : families) {
        if (family.isEmpty() || family == kSystem) continue;
        const QString mark = Classify(g, family);
        const int k = mark == kMarkFixed ? 0 : mark == kMarkDigitsPunct ? 1 : mark == kMarkDigits ? 2 : 3;
        lists[k].append(mark + family);
    }
    TabFontNoms.append(Classify(g, kSystem) + kSystem);
    int found = 0;
    for (const QStringList& list : lists) {
        for (const QString& entry : list) {
            TabFontNoms.append(entry);
            if (entry.mid(1).compare(fontName, Qt::CaseInsensitive) == 0) found = static_cast<int>(TabFontNoms.size() - 1);
        }
    }
    return found;
}

}  // namespace

bool DefDossAppDataPref() {
    try {
        FolderItem base = KnownFolder::ApplicationData();
        if (base && !base.Exists()) CreateFolderChain(base);
        if (base && base.IsAlias()) base = FolderItem(base.NativePath(), FolderItem::PathModes::Native, true);
        if (!IsUsableFolder(base)) {
            DossierPref = FolderItem();
            return false;
        }
        // Older versions kept their data in a per-user preferences folder, which this system
        // has not got (KnownFolder::Preferences is Nil): there is nothing to bring over.
        DossierPref = DataFolderIn(base);
        if (!IsUsableFolder(DossierPref)) DossierPref = FolderItem();
        if (DossierPref) SetMoveRecordKeyFolder(DossierPref.NativeBytes());
        return static_cast<bool>(DossierPref);
    } catch (const RuntimeException&) {
        BeepNbT(3);
        MessageBox(QStringLiteral("Error ! Please contact the authors.\nDefDossAppDataPref, problem while creating "
                                  "Preferences folder!"));
        return false;
    }
}

FolderItem RetDossCetApp() { return FolderItem(DesktopApplication::ExecutableFile()).Parent(); }

std::optional<TextOutputStream> WriteFontsCache() {
    const QString text = TabFontNoms.join(QLatin1Char('\n')) + QLatin1Char('\n');
    if (text == TpListText()) return std::nullopt;
    const FolderItem file = CacheFile();
    if (!file) return std::nullopt;
    try {
        TextOutputStream out = TextOutputStream::Create(file.NativePath());
        out.SetEncoding(DefAppEncod);
        out.Write(text);
        return out;
    } catch (const RuntimeException&) {
        return std::nullopt;  // the cache is rebuilt on request; a failed write only costs a rescan
    }
}

int CreerTabFonts(const QString& fontName, int mode) {
    switch (mode) {
    case 0: return LoadFonts(fontName);
    case 1: SaveFonts(); return 0;
    case 2: return ScanFonts(fontName);
    default:
        MessageBox(QStringLiteral("Error ! Please contact the authors, Fncts - CreerTabFonts. CetInd = ") +
                   QString::number(mode));
        return 0;
    }
}

void SetFontFamiliesSource(std::function<QStringList()> source) { FamiliesSource() = std::move(source); }

void ResetFontCacheMemory() { TpListText().clear(); }

}  // namespace Fncts
