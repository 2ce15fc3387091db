#include "config/WinMain.h"

#include "app/App.h"
#include "core/RunLife.h"
#include "core/Exceptions.h"
#include "core/TemporaryName.h"
#include "core/TextOutputStream.h"
#include "helpers/Fncts.h"
#include "texts/Localisation.h"

#include <mutex>

namespace {

// The part of a path text below the pair's root: the first `rootLength` characters are the
// root. With relative paths on, that part begins with the ":" that followed the root.
QString Relative(const QString& path, int rootLength) {
    const qsizetype start = rootLength < 0 ? 0 : rootLength;
    if (start > path.size()) return QString();
    return QString(path.constData() + start, path.size() - start);
}

bool Pending(const QString& action) {
    return action.startsWith(QLatin1String("Copie_"), Qt::CaseInsensitive) ||
           action.startsWith(QLatin1String("Rempl_"), Qt::CaseInsensitive) ||
           action.startsWith(QLatin1String("Effacer_"), Qt::CaseInsensitive);
}

QString PathOf(const FolderItem& item) { return item.IsNil() ? QString() : item.NativePath(); }

}  // namespace

// A line a simulation only logged is redone later, maybe much later: it keeps the state of the
// items as they were compared (a folder it deletes with its whole tree) and the ignore lists a
// folder it copies follows, so that the redo can refuse items that changed meanwhile.
JournalLineCheck WinMain::JournalCheckOf(const QString& action, const JournalItems& items) const {
    JournalLineCheck c;
    const bool deletion = action.startsWith(QLatin1String("Effacer_"), Qt::CaseInsensitive);
    const bool sourceSide = action.compare(QLatin1String("Effacer_Src"), Qt::CaseInsensitive) == 0;
    // A folder replaced whole (a package) is fingerprinted too: an edit deep inside leaves its top alone.
    const bool tree = deletion || action.startsWith(QLatin1String("Rempl_"), Qt::CaseInsensitive);
    if (!deletion || sourceSide) c.EtatSrc = LoggedItemState::Of(PathOf(items.EltSrc), tree);
    if (!deletion || !sourceSide) c.EtatCib = LoggedItemState::Of(PathOf(items.EltCib), tree);
    if (items.CopiDoss && action.startsWith(QLatin1String("Copie_"), Qt::CaseInsensitive)) {
        c.IgnorEltNom = MemIgnorEltNom;
        c.IgnorEltExt = MemIgnorEltExt;
    }
    return c;
}

namespace {

// Empty files in the data folder, each dated by the start of the run it stands for: the mark of a
// run under way, which a run cut short leaves behind, and that of the last run that finished. Both
// are the program's own files, which no walk or copy takes (core/OwnFiles.h).
FolderItem RunRecord(const char* name) {
    return Fncts::DossierPref ? Fncts::DossierPref.Child(QString::fromLatin1(name)) : FolderItem();
}

void WriteRunRecord(const char* name, const DateTime& date) {
    FolderItem record = RunRecord(name);
    if (!record) return;
    try {
        TextOutputStream out = TextOutputStream::Create(record.NativePath());
        out.Close();
        record.SetModificationDateTime(date);
    } catch (const RuntimeException&) {
        // Nowhere to keep it: the run goes on, only the next launch's header would go without it.
    }
}

// The date of the run the record stands for; false when there is none.
bool RunRecordDate(const char* name, DateTime& date) {
    const FolderItem record = RunRecord(name);
    try {
        if (!record || !record.Exists() || record.IsFolder() || record.IsAlias()) return false;
        date = record.ModificationDateTime();
        return true;
    } catch (const RuntimeException&) {
        return false;
    }
}

}  // namespace

void WinMain::RecordRunStarted() {
    WriteRunRecord(TemporaryName::RunMarkName, DateSync);
}

void WinMain::RecordRunFinished() {
    // The finished record first: a program ended between the two is said cut short, never the reverse.
    WriteRunRecord(TemporaryName::FinishedRunMarkName, DateSync);
    const FolderItem record = RunRecord(TemporaryName::RunMarkName);
    try {
        if (record && record.Exists() && !record.IsFolder()) record.Remove();
    } catch (const RuntimeException&) {
    }
}

void WinMain::JournalOfLastRun() {
    App& a = app();
    // Nothing has run yet: neither a status nor a date.
    a.JournalDd.clear();
    a.JourDcoulPos = {0, 0, 0, 0, 0};
    std::int16_t code = 2;
    QString status = Localisation::Txt_Arret();
    if (!RunRecordDate(TemporaryName::RunMarkName, DateSync)) {
        if (!RunRecordDate(TemporaryName::FinishedRunMarkName, DateSync)) return;
        code = 1;
        status = Localisation::Txt_Fin();
    }
    // As the end of that run wrote it, but for the counts of problems, which the journal no longer holds.
    a.JournalDd = status + QString(8, u' ') +
                  DateSync.ToString(DateTime::FormatStyles::Short, DateTime::FormatStyles::None) +
                  QStringLiteral(" : ");
    a.JourDcoulPos = {code, std::int16_t(status.size()), 0, std::int16_t(a.JournalDd.size()), 0};
}

std::unique_lock<std::mutex> App::JournalWriter() {
    std::unique_lock lock(JournalMutex);
    if (RunLife::GivenUp()) {
        lock.unlock();
        RunLife::HaltIfGivenUp();
    }
    return lock;
}

void App::JournalFillReglages(const QString& settings) {
    const auto lock = JournalWriter();
    while (LogReglages.size() < qsizetype(LogEltSrc.size())) LogReglages.append(settings);
}

void App::NoteDateFutur(const FutureDate& date) {
    const auto lock = JournalWriter();
    LogDateFutur.insert_or_assign(std::int32_t(JournCol1.size()), date);
}

void WinMain::InitJournalSync() {
    App& a = app();
    {
        std::lock_guard lock(a.JournalMutex);
        a.JournCol1.clear();
        a.JournCol3.clear();
        a.JournCol4.clear();
        a.JournCol5.clear();
        a.JournCol6.clear();
        a.JournCol7.clear();
        a.JournCol5b.clear();
        a.JournCol7b.clear();
        a.LogEltSrc.clear();
        a.LogEltCib.clear();
        a.LogDossTrash.clear();
        a.LogUseCopy.clear();
        a.LogDittoNoRsrc.clear();
        a.LogDecHor.clear();
        a.LogCopiDoss.clear();
        a.LogReglages.clear();
        a.LogVerif.clear();
        a.LogEchecCopie.clear();
        a.LogDateFutur.clear();
        a.LogNote.clear();
        a.DisqueParti.clear();
        a.DisqueMuet.clear();
        a.LogDisqueMuet.clear();
    }
    DateSync = DateTime::Now();
    a.JournalDs.clear();
    const QString attente = Localisation::Txt_Attente();
    a.JournalDd = attente + QString(16, u' ') +
                  DateSync.ToString(DateTime::FormatStyles::Short, DateTime::FormatStyles::None) +
                  QStringLiteral(" : ");
    a.JourDcoulPos = {0, std::int16_t(attente.size()), 0, std::int16_t(a.JournalDd.size()), 0};
}

void WinMain::EcrireJournal(const QString& action, const QString& symbol, const QString& ext, const QString& src,
                            const QString& arrow, const QString& cib, const JournalItems& items) {
    App& a = app();
    const QString relSrc = src.isEmpty() ? QString() : Relative(src, FinPathSrc);
    const QString relCib = cib.isEmpty() ? QString() : Relative(cib, FinPathCib);
    std::int32_t j = -1;
    const bool pending = Pending(action);
    JournalLineCheck check;
    if (pending) check = JournalCheckOf(action, items);
    {
        // One whole line at a time: a reader on another thread never sees a half line.
        const auto lock = a.JournalWriter();
        a.LogEltSrc.push_back(items.EltSrc);
        a.LogEltCib.push_back(items.EltCib);
        a.LogDossTrash.push_back(items.DossTrash);
        a.LogUseCopy.push_back(items.UseCopy);
        a.LogDittoNoRsrc.push_back(items.DittoNoRsrc);
        a.LogDecHor.push_back(items.DecHor);
        a.LogCopiDoss.push_back(items.CopiDoss);
        a.JournCol1.append(action);
        a.JournCol3.append(symbol);
        a.JournCol4.append(ext);
        a.JournCol5b.append(src.isEmpty() ? QString() : DossSrcPath);
        a.JournCol5.append(relSrc);
        a.JournCol6.append(arrow);
        a.JournCol7b.append(cib.isEmpty() ? QString() : DossCibPath);
        a.JournCol7.append(relCib);
        j = std::int32_t(a.JournCol1.size() - 1);
        if (pending) a.LogVerif.insert_or_assign(j, std::move(check));
        if (items.Note != JournalNote::None) a.LogNote.insert_or_assign(j, items.Note);
    }

    // Live log: the entry is handed over by its index (the log reads the entry itself, so no
    // text of it is split again); the worker goes on at once.
    if (ThSegButtAffLog) PostJournalLine(j);
}
