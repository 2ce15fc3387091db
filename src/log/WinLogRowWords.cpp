// What a log row tells, in words: read from the journal line's own codes (action, symbols,
// extension mark, direction and paths), never stored.
#include "log/WinLog.h"

#include "app/App.h"
#include "config/WinMain.h"
#include "core/DateTime.h"
#include "core/Exceptions.h"
#include "framework/DesktopListBox.h"
#include "helpers/FnctsPaths.h"
#include "helpers/FnctsTexts.h"
#include "system/DiskQuery.h"
#include "system/Volumes.h"
#include "texts/Localisation.h"

#include <functional>
#include <mutex>

namespace {

QString Fill(const QString& text, const QString& value) { return QString(text).replace(Localisation::InsertionMark(), value); }

// The first and second symbol of a status cell ("◊#" gives "◊" and "#"), whole code points.
QString CodePoint(const QString& text, int n) {
    const QList<uint> points = text.toUcs4();
    return n < points.size() ? QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()) + n, 1) : QString();
}

// The folder text a failed pair's path cell names after its configuration (" ◊ name ◊  text");
// "" for a single run's cell, which names none.
QString PairFolderText(const QString& cell, const QString& mark) {
    const QString lead = u' ' + mark + u' ';
    const qsizetype at = cell.indexOf(u' ' + mark + QStringLiteral("  "), lead.size());
    return at < 0 ? QString() : cell.mid(at + mark.size() + 3);
}

// The words of a pair that was not run: the first of its folders that is not there, and why. A
// cell names its folder by its Linux path, or on a disk not plugged in by the disk's name and the
// names below it; a journal of an earlier version by its path text. Where a disk of its name is
// plugged in, the words begin with what stands in the folder's way (no such folder, a link, another
// disk, a disk that does not answer); else that its disk is to be connected.
QString PairWords(const QString& src, const QString& cib, const QString& mark, const QString& language) {
    const auto missing = [&language](const QString& text, const QString& words, const QString& diskWords,
                                     QString& said) {
        if (text.isEmpty()) return false;
        using State = Fncts::StoredFolder::State;
        // Asked of the folder's disk off the main thread: one that does not answer is said so.
        struct Look {
            QString shown;
            QString why;  // what stands in the folder's way, where "not found" does not say it
            bool missing = true;
        };
        Look look;
        look.shown = text;
        QStringList paths;
        std::function<Look()> ask;
        if (!text.startsWith(u'/') && !text.contains(u':')) {
            // No Linux name holds "/": the path text is made again from the names.
            QStringList names = text.split(u'/');
            for (QString& name : names) name = Fncts::Naff(name, true, false);
            const QString pathText = names.join(u':') + u':';  // a folder's text
            paths = Fncts::ReachedPaths_f(pathText);
            ask = [text, pathText, language] {
                Look l;
                l.shown = text;
                const Fncts::StoredFolder found = Fncts::FindStoredFolder(pathText);
                if (found.state != State::DiskAway) l.why = WinMain::FoundWords(found, language);
                return l;
            };
        } else {
            paths = text.startsWith(u'/') ? QStringList{text} : Fncts::ReachedPaths_f(text);
            ask = [text, language] {
                Look l;
                l.shown = text;
                FolderItem f;
                try {
                    f = text.startsWith(u'/') ? FolderItem(text) : Fncts::GetFitemAbsPath(text, false);
                } catch (const RuntimeException&) {
                }
                if (!f.IsNil()) l.shown = f.NativePath();
                try {
                    const Fncts::StoredFolder found =
                        Fncts::FindStoredFolder(f.IsNil() ? QString() : Fncts::AbsPath_f(f, true));
                    // A folder missing from the computer's own disk is said by "not found" alone.
                    if (found.state == State::OtherDisk || found.state == State::Namesakes || found.state == State::Link ||
                        (found.state == State::NoFolder && found.place.isEmpty()))
                        l.why = WinMain::FoundWords(found, language);
                } catch (const RuntimeException&) {
                }
                l.missing = f.IsNil() || !f.Exists() || !f.IsFolder() || !l.why.isEmpty();
                return l;
            };
        }
        if (DiskQuery::Ask<Look>(paths, ask, look) != DiskQuery::Reply::Answered) {
            QString disk = text.section(text.contains(u':') ? u':' : u'/', 0, 0);
            if (text.startsWith(u'/')) {
                const QString mount = DiskQuery::MountOf(text);
                for (const Volume& v : Volumes::List())
                    if (v.path == mount) disk = v.name;
            }
            look.why = Localisation::Insert(Localisation::Txt_DisqueMuet(language), {disk});
            look.missing = true;
        }
        const bool awayForm = !text.startsWith(u'/') && !text.contains(u':');
        // A disk of the folder's name that is there (silent, without the folder, another one) is
        // said in its own words: "connect its disk" is for a disk that is not plugged in.
        if (!look.why.isEmpty()) said = look.why;
        else if (awayForm) said = Localisation::Insert(diskWords, {text, text.section(u'/', 0, 0)});
        else said = Fill(words, look.shown);
        return look.missing;
    };
    QString said;
    if (missing(PairFolderText(src, mark), Localisation::Txt_LogSrcAbsente(language),
                Localisation::Txt_LogSrcDisqueAbsent(language), said))
        return said;
    if (missing(PairFolderText(cib, mark), Localisation::Txt_LogCibAbsente(language),
                Localisation::Txt_LogCibDisqueAbsent(language), said))
        return said;
    return Localisation::Txt_LogPaireInvalide(language);
}

// The words of an item the walk found unlisted, or a pair it could not compare: the code after
// the error mark in the direction cell ("4◼◻︎︎", "5⧗⧖︎︎", "6»◼").
QString AnomalyWords(const QString& code, const QString& language, const std::optional<FutureDate>& future) {
    const QChar digit = code.isEmpty() ? QChar() : code.front();
    if (digit >= u'1' && digit <= u'4') return Localisation::Txt_LogCacheCib(language);
    if (digit >= u'7' && digit <= u'9') return Localisation::Txt_LogCacheSrc(language);
    if (digit == u'6') return Localisation::Txt_LogLienFichier(language);
    if (digit != u'5') return QString();
    if (future)
        return Localisation::Insert(future->unheld ? Localisation::Txt_LogDateNonGardee(language)
                                                   : Localisation::Txt_LogDateFutur(language),
                                    {future->target ? Localisation::GrBoxCible(language)
                                                    : Localisation::GrBoxSource(language),
                                     DateTime::FromSecondsFrom1970(double(future->seconds)).SQLDateTime()});
    // One mark a side, source first: ⧖ its date could not be read, ⧗ it was read.
    QStringList sides;
    int side = 0;
    for (const QChar c : code.mid(1)) {
        if (c != QChar(0x29D6) && c != QChar(0x29D7)) continue;
        if (c == QChar(0x29D6))
            sides << (side == 0 ? Localisation::GrBoxSource(language) : Localisation::GrBoxCible(language));
        ++side;
    }
    return Fill(Localisation::Txt_LogDateIllisible(language), sides.join(QStringLiteral(", ")));
}

// The words of a failed copy: why, where the error it met tells.
QString FailureWords(CopyFailure failure, const QString& language) {
    switch (failure) {
    case CopyFailure::SourceUnreadable: return Localisation::Txt_LogEchecLecture(language);
    case CopyFailure::TargetNotWritable: return Localisation::Txt_LogEchecEcriture(language);
    case CopyFailure::DiskFull: return Localisation::Txt_LogEchecPlein(language);
    case CopyFailure::DiskLeft:  // said whole, by LineWords
    case CopyFailure::Covered:
    case CopyFailure::DiskSilent:
    case CopyFailure::DiskBusy:
    case CopyFailure::Unknown: break;
    }
    return Localisation::Txt_LogEchec(language);
}

// The words of a line about a move of the user's items, an item it holds, or an item named like ours.
QString NoteWords(JournalNote note, const QString& language) {
    switch (note) {
    case JournalNote::None: break;
    case JournalNote::MoveFinished: return Localisation::Txt_DeplacementAcheve(language);
    case JournalNote::MoveFailed: return Localisation::Txt_DeplacementImposs(language);
    case JournalNote::RecordRemoved: return Localisation::Txt_DeplacementIllisible(language);
    case JournalNote::MoveToFinish: return Localisation::Txt_DeplacementEnAttente(language);
    case JournalNote::RecordToRemove: return Localisation::Txt_DeplacementASupprimer(language);
    case JournalNote::HeldShown: return Localisation::Txt_ElementRendu(language);
    case JournalNote::HeldNotShown: return Localisation::Txt_ElementNonRendu(language);
    case JournalNote::HeldToShow: return Localisation::Txt_ElementRenduEnAttente(language);
    case JournalNote::ElsewhereWaits: return Localisation::Txt_DeplacementAilleurs(language);
    case JournalNote::OtherAccountWaits: return Localisation::Txt_DeplacementAutreCompte(language);
    case JournalNote::NameHeldBack: return Localisation::Txt_NomRetenuAilleurs(language);
    case JournalNote::Reserved: return Localisation::Txt_LogNomReserve(language);
    }
    return QString();
}

}  // namespace

QString WinLog::LineWords(const QString& code, const QString& symbols, const QString& ext, const QString& src,
                          const QString& arrow, const QString& cib, const QStringList& tab, const QString& language,
                          CopyFailure failure, const std::optional<FutureDate>& future, JournalNote note,
                          const QString& diskLeft) {
    if (note != JournalNote::None) return NoteWords(note, language);
    const auto sym = [&tab](int i) { return i < tab.size() ? tab[i] : QString(); };
    const auto is = [](const QString& text, const QString& symbol) { return !symbol.isEmpty() && text == symbol; };
    const QString status = CodePoint(symbols, 0);
    const QString op = CodePoint(symbols, 1);
    // Whatever a failed line did (a copy, a deletion, a rename, a folder read), a disk that left
    // during the run is why.
    if (failure == CopyFailure::DiskLeft && (is(status, sym(2)) || is(op, sym(2))))
        return Fill(Localisation::Txt_DisqueParti(language), diskLeft);
    if (failure == CopyFailure::Covered && (is(status, sym(2)) || is(op, sym(2))))
        return Localisation::Txt_DossierRecouvert(language);
    if (failure == CopyFailure::DiskSilent && (is(status, sym(2)) || is(op, sym(2))))
        return Fill(Localisation::Txt_DisqueMuet(language), diskLeft);
    if (failure == CopyFailure::DiskBusy && (is(status, sym(2)) || is(op, sym(2))))
        return Fill(Localisation::Txt_DisqueOccupe(language), diskLeft);
    // A whole pair or a whole folder: the folder mark and both directions; a pair not run, also in
    // the direction of its one-way mode, names its configuration in both cells.
    const bool folderLine = is(ext, sym(15)) && is(arrow, sym(10));
    const QString pairLead = u' ' + sym(0) + u' ';
    const bool pairLine = is(ext, sym(15)) && (is(arrow, sym(10)) || is(arrow, sym(11))) &&
                          src.startsWith(pairLead) && cib.startsWith(pairLead);

    if (op == WinMain::SymbDroitsNonGardes) return Localisation::Txt_LogDroitsNonGardes(language);
    if (op == WinMain::SymbDeplacement) return QString();  // its note says what it is
    if (is(op, sym(4))) return Localisation::Txt_LogTropProfond(language);
    if (is(op, sym(3))) return Localisation::Txt_LogInattendu(language);

    // What the line does, by its direction: the operation symbol may have been replaced by the
    // error mark since (a row the re-synchronisation refused).
    QString action;
    if (is(arrow, sym(11)))
        action = is(op, sym(8)) || is(op, sym(5)) ? Localisation::Txt_LogRemplCib(language)
                 : is(op, sym(9))                 ? Localisation::Txt_LogRenom(language)
                                                  : Localisation::Txt_LogCopierCib(language);
    else if (is(arrow, sym(12)))
        action = is(op, sym(8)) ? Localisation::Txt_LogRemplSrc(language) : Localisation::Txt_LogCopierSrc(language);
    else if (is(arrow, sym(13)))
        action = Localisation::Txt_LogEffCib(language);
    else if (is(arrow, sym(14)))
        action = Localisation::Txt_LogEffSrc(language);

    if (is(op, sym(2))) {
        if (pairLine) return PairWords(src, cib, sym(0), language);
        if (folderLine) return Localisation::Txt_LogDossIllisible(language);
        if (is(arrow, sym(2))) return Localisation::Txt_LogConflit(language);
        if (!sym(2).isEmpty() && arrow.startsWith(sym(2)))
            return AnomalyWords(arrow.mid(sym(2).size()), language, future);
        return action.isEmpty() ? QString() : Fill(Localisation::Txt_LogModifie(language), action);
    }
    if (action.isEmpty()) return QString();
    const bool nothingToDo = code.compare(QLatin1String("NeRienFaire"), Qt::CaseInsensitive) == 0;
    if (is(status, sym(1))) return Fill(Localisation::Txt_LogFait(language), action);
    if (is(status, sym(2))) return Fill(FailureWords(failure, language), action);
    if (is(status, sym(0))) {
        if (!nothingToDo) return Fill(Localisation::Txt_LogAFaire(language), action);
        if (is(op, sym(5))) return Localisation::Txt_LogPlusRecent(language);
    }
    return QString();
}

QString WinLog::RowWords(int row) const { return JournalWords(JournalIndexOfRow(row)); }

QString WinLog::JournalWords(int j, const QString& language) {
    if (j < 0) return QString();
    QString code, symbols, ext, src, arrow, cib;
    CopyFailure failure = CopyFailure::Unknown;
    std::optional<FutureDate> future;
    JournalNote note = JournalNote::None;
    QString diskLeft;
    {
        const App& a = app();
        std::lock_guard lock(a.JournalMutex);
        if (j >= a.JournCol1.size()) return QString();
        code = a.JournCol1.value(j);
        symbols = a.JournCol3.value(j);
        ext = a.JournCol4.value(j);
        src = a.JournCol5.value(j);
        arrow = a.JournCol6.value(j);
        cib = a.JournCol7.value(j);
        if (const auto found = a.LogEchecCopie.find(j); found != a.LogEchecCopie.end()) failure = found->second;
        if (const auto found = a.LogDateFutur.find(j); found != a.LogDateFutur.end()) future = found->second;
        if (const auto found = a.LogNote.find(j); found != a.LogNote.end()) note = found->second;
        if (failure == CopyFailure::DiskSilent || failure == CopyFailure::DiskBusy) {
            const auto found = a.LogDisqueMuet.find(j);
            diskLeft = found != a.LogDisqueMuet.end() ? found->second : a.DisqueMuet;
        } else {
            diskLeft = a.DisqueParti;
        }
    }
    const class WinMain* m = WinMain();
    return LineWords(code, symbols, ext, src, arrow, cib, m ? m->TabSymb : QStringList(), language, failure, future,
                     note, diskLeft);
}

QString WinLog::HeaderTooltip() {
    const class WinMain* m = WinMain();
    const QStringList tab = m ? m->TabSymb : QStringList();
    const QStringList counts = Localisation::TextAreaLog_Comptes_HT().split(Localisation::InsertionMark());
    QString words = counts.value(0);
    for (int i = 1; i < counts.size(); ++i) words += tab.value(i == 1 ? 2 : 5) + counts[i];
    return words + QStringLiteral("\n\n") + app().JournalD_HT + QStringLiteral("\n\n") + Localisation::TextAreaLog_HT();
}
