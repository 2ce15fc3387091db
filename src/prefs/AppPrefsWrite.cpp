// Saving the preferences file at quit: the whole text is built in memory, then written to a
// temporary file that replaces the old one only once it is complete on the disk. Whatever goes
// wrong, the old file stays as it was and the user is told.
#include "app/App.h"
#include "app/Windows.h"
#include "batch/WinBatch.h"
#include "config/WinMain.h"
#include "config/WinRegl.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopLabel.h"
#include "framework/DesktopPopupMenu.h"
#include "framework/DesktopRadioGroup.h"
#include "framework/DesktopSegmentedButton.h"
#include "core/Exceptions.h"
#include "framework/MessageBox.h"
#include "core/NativeName.h"
#include "core/ProcessorSpread.h"
#include "core/TextOutputStream.h"
#include "helpers/Fncts.h"
#include "prefs/PrefsFormat.h"
#include "system/CopyHelper.h"
#include "system/DiskQuery.h"
#include "texts/Localisation.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <sys/stat.h>

namespace {

class Text {
public:
    void Add(const char* key, const QString& value) {
        text_ += QLatin1String(key) + prefs::Separator() + prefs::OneLine(value) + QLatin1Char('\n');
    }
    void Add(const char* key, bool value) { Add(key, Fncts::MyCstr(value, 0)); }
    void Add(const char* key, std::int64_t value) { Add(key, QString::number(value)); }
    void Close() { text_ += prefs::ClosingKey() + prefs::Separator() + prefs::ClosingValue() + QLatin1Char('\n'); }
    const QString& Str() const { return text_; }

private:
    QString text_;
};

QString Bounds(int l, int t, int w, int h) { return QStringLiteral("%1,%2,%3,%4").arg(l).arg(t).arg(w).arg(h); }

QString Bounds(const DesktopWindow* w) { return w ? Bounds(w->Left(), w->Top(), w->Width(), w->Height()) : Bounds(0, 0, 0, 0); }

// A folder path must come back as the same folder: one holding a line end cannot be stored.
QString PathText(const QString& path) {
    return path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')) ? Localisation::Txt_Attente() : path;
}

QString TableEntry(const QStringList& table, int index, const char* what) {
    if (index < 0 || index >= table.size())
        throw OutOfBoundsException(QStringLiteral("PrefsSauver: no %1 at index %2").arg(QLatin1String(what)).arg(index));
    return table[index];
}

bool Checked(const DesktopCheckBox* c) { return c && c->Value(); }

void WriteFailed(const QString& path) {
    Fncts::BeepNbT(3);
    MessageBox(Localisation::Insert(Localisation::Txt_PrefsEcritImposs(), {path}));
}

// A save whose files reach the disk beside the quit's closing of the windows. Never left
// running past the program's end.
struct Finishing {
    std::thread thread;
    bool written = true;  // set by the thread, read once it is joined
    QString path;         // the file it writes
    ~Finishing() {
        if (thread.joinable()) thread.join();
    }
} finishing;

struct SavedFiles {
    TextOutputStream prefs;
    std::optional<TextOutputStream> fonts;
    bool Close() { return TextOutputStream::CloseTogether({&prefs, fonts ? &*fonts : nullptr}).front(); }
};

}  // namespace

void App::PrefsFinish() {
    if (!finishing.thread.joinable()) return;
    finishing.thread.join();
    if (!finishing.written) WriteFailed(finishing.path);
}

void App::PrefsSauver(bool logShown, bool finishLater) {
    // One save at a time: the files of a later one never go before an earlier one's.
    PrefsFinish();
    FolderItem folder = Fncts::DossierPref;
    if (folder.IsNil()) {
        WriteFailed(prefs::FileName());
        return;
    }
    const FolderItem file = folder.Child(prefs::FileName());
    const QString path = file.NativePath();
    if (PrefsIllisibles) {
        // What could not be read at start-up is not replaced; only a path emptied since is free.
        struct stat st {};
        if (::lstat(file.NativeBytes().constData(), &st) == 0 || errno != ENOENT) {
            Fncts::BeepNbT(3);
            MessageBox(Localisation::Insert(Localisation::Txt_PrefsNonEnreg(), {path}));
            return;
        }
        PrefsIllisibles = false;
    }
    Text t;
    try {
        // A data folder removed during the session is made again rather than losing the session.
        if (!folder.Exists()) QDir().mkpath(folder.NativePath());
        if (!Fncts::PasNil_Existe_Alias(folder, true)) {
            WriteFailed(path);
            return;
        }

        class WinMain& w = *WinMain();
        class WinRegl* r = WinRegl();
        const WinBatchReglages batch = BatchReglages();
        if (DateDuJour.IsNil()) throw NilObjectException(QStringLiteral("PrefsSauver: no launch date"));

        // Application keys.
        t.Add("Date Launch", DateDuJour.SQLDateTime());
        t.Add("Auto Check Update", AutoCheckUpdt);
        t.Add("Afficher HelpTag", Fncts::AffHelpTag);
        t.Add("Volume Sonore", std::int64_t(DefVolSon(-1, false)));
        t.Add("AppNap HighCpu", AppNapHighCpu);
        t.Add("ListBoxes Police Taille Haut", TableEntry(Fncts::TabFontNoms, IndLstBxFont[0], "font").mid(1) +
                                                  QLatin1Char('\t') +
                                                  TableEntry(Fncts::TabFontTailles, IndLstBxFont[1], "size") +
                                                  QLatin1Char('\t') +
                                                  TableEntry(Fncts::TabFontHauts, IndLstBxFont[2], "height"));
        t.Add("Ouvre Log at Launch", OuvLogLch);
        t.Add("Ouvre Log after Sync", OuvLogApS);
        t.Add("Extension Alias Lnk", ExtAliasLnk);
        t.Add("Alerte si pas Regl Def", AlertReglDef);
        t.Add("Relatif Path Log", RelPathLog);
        t.Add("Colorier Liste Journal", CoulDsListLog);
        t.Add("Ind Del Trash", std::int64_t(IndDelTrash));
        t.Add("VolAmovible Trash", std::int64_t(IndAmovTrash));
        t.Add("Nom Doss HistTrash", NomDossHistTrash);
        t.Add("TimeOut Copy", std::int64_t(TimeOutCopy));
        t.Add("Effet son qd Copi-Del", SfCopiDel);
        t.Add("Fenetre WinMain", Bounds(&w));
        t.Add("AutoSet WinMain Width/Height", ChgWinMainWH);
        t.Add("Fenetre WinLog", Bounds(WinLogC.at(0), WinLogC.at(1), WinLogC.at(2), WinLogC.at(3)));
        t.Add("Larg Colonnes Liste Log", WLogLargCol);
        t.Add("Taille Texte ListeLog", WLogTailText);
        t.Add("Encodage Log", std::int64_t(WLogEncIndex));
        t.Add("Aff F Regl", w.SegButtAffRegl && w.SegButtAffRegl->SegmentAt(0).Selected());
        t.Add("Fenetre WinRegl", Bounds(r));
        t.Add("Aff F Batch", w.SegButtAffBatch && w.SegButtAffBatch->SegmentAt(0).Selected());
        t.Add("Fenetre WinBatch", Bounds(batch.Place.left(), batch.Place.top(), batch.Place.width(), batch.Place.height()));
        t.Add("Tab Symbols (2)", w.TabSymb.join(QLatin1Char('\t')));
        QString log;
        if (!FichLog.IsNil()) {
            // Asked of the log's disk off the main thread; one that does not answer keeps the place the
            // mount table tells, for the next save to start from.
            const FolderItem file = FichLog;
            if (DiskQuery::Ask<QString>(
                    {file.NativePath()},
                    [file] {
                        try {
                            return Fncts::PasNil_Existe_Alias(file, false) ? Fncts::AbsPath_f(file, true) : QString();
                        } catch (const RuntimeException&) {
                            return QString();  // on no volume now: as if no log file were known
                        }
                    },
                    log) != DiskQuery::Reply::Answered) {
                log = Fncts::TablePathText_f(file.NativePath());
                log.chop(1);  // a file's text has no final ":"
            }
            log = PathText(log);
            if (log == Localisation::Txt_Attente()) log.clear();
        }
        t.Add("Fichier Log", log);
        t.Add("Aff F Journal", logShown);
        t.Add("Lier Navigation", Checked(w.CheckBoxLierNav));
        t.Add("Batch Ttes", batch.BatchTtes);
        t.Add("Batch Tempo", std::int64_t(BatchTempo));
        t.Add("Batch Temp mn", BatchTmn);
        t.Add("Batch Prg", batch.BatchPrg);
        QStringList days;
        for (int k = 0; k < 7; ++k) days << Fncts::MyCstr(batch.Jsem[std::size_t(k)], 0);
        t.Add("Batch J sem", days.join(QLatin1Char('\t')));
        t.Add("Batch Hr Mn", QStringList{batch.HrMnSc[0], batch.HrMnSc[1], batch.HrMnSc[2]}.join(QLatin1Char('\t')));

        // Block 0: the current settings as the windows show them.
        auto label = [&w](DesktopLabel* l) { return PathText(w.StTextLire(l ? l->Text() : QString())); };
        t.Add("Nom Config", QStringLiteral("LastConfig"));
        t.Add("Dossier Source", label(w.StTextDossSource));
        t.Add("Dossier Cible", label(w.StTextDossCible));
        t.Add("Mode Synchro", std::int64_t(w.RadGrpSyncMode ? w.RadGrpSyncMode->SelectedIndex() : 0));
        t.Add("Gerer Date", Checked(w.CheckBoxGererDate));
        t.Add("Rempl Recent", Checked(w.CheckBoxRemplRecent));
        t.Add("Eff Elts Direct", Checked(w.CheckBoxEffDirectElts));
        t.Add("Trash If Beg", Checked(w.CheckBoxTrashIfBegin));
        t.Add("Text Trash", w.GTextTrash);
        t.Add("Ignore Elts", Checked(w.CheckBoxIgnorElt));
        t.Add("Premier Niv Uniq", Checked(w.CheckBoxPremNiv));
        t.Add("Ignored Elts List", w.TextIgnorElts(true));
        t.Add("Not Ignore", Checked(w.CheckBoxPasIgnor));
        t.Add("Gerer Invisible", Checked(w.CheckBoxMngInv));
        t.Add("Not Ignored List", w.TextIgnorElts(false));
        t.Add("Sync Icones", Checked(w.CheckBoxSyncIc));
        t.Add("Barre Outils Fenetre", std::int64_t(w.PopupBarOutils ? w.PopupBarOutils->SelectedRowIndex() : 0));
        t.Add("Simulation", Checked(w.CheckBoxSimu));
        t.Add("Marge Temps", std::int64_t(w.MemMargeTps));
        t.Add("Dec Horaire", std::int64_t(w.MemDecHor));
        t.Add("Doss Pack = Fich", Checked(r->CheckBoxDossPack));
        t.Add("Doss Ext = Fich", Checked(r->CheckBoxDossExtFich));
        t.Add("Renommer si casse diff", Checked(r->CheckBoxRenomCass));
        t.Add("Utiliser pour Copier", std::int64_t(r->RadGrpUseCopy ? r->RadGrpUseCopy->SelectedIndex() : 0));
        t.Add("Ditto NoResource", Checked(r->CheckBoxDittoNoRsrc));
        t.Add("Batch Sync", false);
        t.Close();

        // The named configurations.
        if (!w.CfAligned()) throw OutOfBoundsException(QStringLiteral("PrefsSauver: configuration arrays differ"));
        const int n = w.CfLastIndex();
        for (int q = 1; q <= n; ++q) {
            const auto i = std::size_t(q);
            t.Add("Nom Config", w.CfNomConfig[q]);
            t.Add("Dossier Source", PathText(w.CfDossSource[q]));
            t.Add("Dossier Cible", PathText(w.CfDossCible[q]));
            t.Add("Mode Synchro", std::int64_t(w.CfModeSync[i]));
            t.Add("Gerer Date", bool(w.CfGererDate[i]));
            t.Add("Rempl Recent", bool(w.CfRemplRecent[i]));
            t.Add("Eff Elts Direct", bool(w.CfEffDirectElts[i]));
            t.Add("Trash If Beg", bool(w.CfTrashIfBegin[i]));
            t.Add("Text Trash", w.CfTextTrash[q]);
            t.Add("Ignore Elts", bool(w.CfIgnorElt[i]));
            t.Add("Premier Niv Uniq", bool(w.CfPremNiv[i]));
            t.Add("Ignored Elts List", w.CfIgnorEltList[q]);
            t.Add("Not Ignore", bool(w.CfPasIgnor[i]));
            t.Add("Gerer Invisible", bool(w.CfMngInv[i]));
            t.Add("Not Ignored List", w.CfPasIgnorList[q]);
            t.Add("Sync Icones", bool(w.CfSyncIcones[i]));
            t.Add("Barre Outils Fenetre", std::int64_t(w.CfBarOutils[i]));
            t.Add("Simulation", bool(w.CfSimul[i]));
            t.Add("Marge Temps", std::int64_t(w.CfMargeTps[i]));
            t.Add("Dec Horaire", std::int64_t(w.CfDecHor[i]));
            t.Add("Doss Pack = Fich", bool(w.CfDossPackFich[i]));
            t.Add("Doss Ext = Fich", bool(w.CfDossExtFich[i]));
            t.Add("Renommer si casse diff", bool(w.CfRenomCass[i]));
            t.Add("Utiliser pour Copier", std::int64_t(w.CfUseCopy[i]));
            t.Add("Ditto NoResource", bool(w.CfDittoNoRsrc[i]));
            t.Add("Batch Sync", bool(w.CfBatch[i]));
            t.Close();
        }
    } catch (...) {
        // Nothing was written: the old file stands.
        WriteFailed(path);
        return;
    }

    try {
        // A link kept by a dotfile manager stays: the file it leads to is the one replaced, in its own folder.
        QString why;
        const QByteArray target = prefs::FileTarget(file.NativeBytes(), why);
        if (target.isEmpty()) {
            Fncts::BeepNbT(3);
            MessageBox(Localisation::Insert(Localisation::Txt_PrefsNonRempl(), {path, why}));
            return;
        }
        // What an earlier session killed while it wrote these files left beside them.
        CopyHelper::RemoveStaleTemporaries(folder.NativeBytes());
        const QByteArray targetFolder = target.left(std::max<qsizetype>(1, target.lastIndexOf('/')));
        if (targetFolder != folder.NativeBytes()) CopyHelper::RemoveStaleTemporaries(targetFolder);
        // The font list goes to the disk with the preferences. It is a cache: its failure costs nothing.
        std::optional<TextOutputStream> fonts = Fncts::WriteFontsCache();
        auto saved = std::make_shared<SavedFiles>(SavedFiles{TextOutputStream::Create(FromNative(target)), std::move(fonts)});
        // Names that are not UTF-8 are written as their own bytes, so they come back as the same names.
        saved->prefs.WriteBytes(ToNative(t.Str()));
        if (finishLater) {
            try {
                finishing.written = true;
                finishing.path = path;
                finishing.thread = ProcessorSpread::SpawnApart([saved] { finishing.written = saved->Close(); });
                return;
            } catch (const std::system_error&) {
                // No thread to spare: the files are finished here.
            }
        }
        if (!saved->Close()) WriteFailed(path);
    } catch (...) {
        WriteFailed(path);
    }
}
