// Reading the preferences file at start-up: defaults first, then every line by its key, then
// what can only be applied once every line is known.
//
// A damaged file is never taken for a sound one: a line the program does not write, or a file
// that does not end with a closing line, is damage; numbers are range-checked before they are
// narrowed, a path that needed repair is dropped, two blocks are never merged into one, and a
// file read only in part is copied to a dated backup beside it before anything can replace it.
// Names are kept byte for byte, UTF-8 or not. A file that cannot be read at all is left alone.
#include "app/App.h"
#include "app/Windows.h"
#include "batch/BatchSchedule.h"
#include "batch/WinBatch.h"
#include "config/WinMain.h"
#include "config/WinRegl.h"
#include "framework/DesktopCheckBox.h"
#include "framework/DesktopSegmentedButton.h"
#include "core/Exceptions.h"
#include "core/FolderItem.h"
#include "framework/MessageBox.h"
#include "core/NativeName.h"
#include "core/RenameNoReplace.h"
#include "core/TemporaryName.h"
#include "helpers/Fncts.h"
#include "prefs/PrefsFormat.h"
#include "system/DiskQuery.h"
#include "texts/Localisation.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <bitset>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using prefs::ReadBool;

// Larger than any file the program writes (101 blocks of short lines) by far.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
// The least of the main window a screen, however short, shows at once.
constexpr int kMainHeightFloor = 120;

enum class FileState { Missing, Read, Unreadable };

// The file's bytes. Only a regular file of a sane size is read: the path (a link's target once
// checked) is opened without following a link and without waiting for a writer, so a pipe, a
// folder or a device put in its place never blocks the start-up. `why` tells what stood in the way.
FileState ReadAllBytes(const QByteArray& file, QByteArray& out, QString& why) {
    const QByteArray path = prefs::FileTarget(file, why);
    if (path.isEmpty()) return FileState::Unreadable;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return FileState::Missing;
        why = err == ELOOP ? Localisation::Txt_PrefsLien() : QString::fromLocal8Bit(std::strerror(err));
        return FileState::Unreadable;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) why = QString::fromLocal8Bit(std::strerror(errno));
    else if (S_ISDIR(st.st_mode)) why = Localisation::Txt_PrefsDoss();
    else if (!S_ISREG(st.st_mode)) why = Localisation::Txt_PrefsPasFichier();
    else if (st.st_size > kMaxFileSize) why = Localisation::Txt_PrefsTropGros();
    char buf[65536];
    while (why.isEmpty()) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno != EINTR) why = QString::fromLocal8Bit(std::strerror(errno));
            continue;
        }
        out.append(buf, n);
        // A file that grows while it is read is held to the same limit.
        if (out.size() > kMaxFileSize) why = Localisation::Txt_PrefsTropGros();
    }
    ::close(fd);
    if (why.isEmpty()) return FileState::Read;
    out.clear();
    return FileState::Unreadable;
}

// Writes a copy of `bytes` beside the file, under a dated name no other file has, through a
// temporary name. Returns the name given, "" when no copy could be made.
QString KeepBackup(const FolderItem& folder, const QByteArray& bytes) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    const QByteArray dir = folder.NativeBytes();
    const QByteArray tmp = dir + "/" + TemporaryName::Make();
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return QString();
    bool ok = true;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += n;
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    QString given;
    for (int k = 0; ok && k < 100 && given.isEmpty(); ++k) {
        const QString name = prefs::FileName() + QStringLiteral(" ") + stamp +
                             (k ? QStringLiteral(" %1").arg(k) : QString()) + QStringLiteral(".bak");
        const int err = RenameNoReplace(tmp, dir + "/" + ToNative(name));
        if (err == 0) given = name;
        else if (err != EEXIST) break;
    }
    ::unlink(tmp.constData());
    return given;
}

// Everything one reading keeps until the lines have been applied.
struct Reading {
    App& a;
    class WinMain& w;
    bool damaged = false;       // something of the file was not taken as it stood
    std::int64_t committed = 0;

    // Collected for after the loop.
    std::int16_t volSonLu = -1;
    QString lstBxFontLue = QStringLiteral("\t\t");
    std::int16_t winMainC[4] = {-1, -1, 0, 0};
    bool affLogLu = false;
    bool winReglPlaceLue = false;
    bool winBatchPlaceLue = false;
    // The batch settings, from where they stand now.
    WinBatchReglages batchLu = BatchReglages();

    // The pending block, and which of its keys a line has set.
    QString nom, source, cible, textTrash, ignorList, pasIgnorList;
    std::int16_t mode = 0, barOutils = 0, useCopy = 0;
    bool gererDate = true, remplRecent = false, effDirect = false, trashIfBeg = false, ignorElt = false,
         premNiv = true, pasIgnor = false, mngInv = false, syncIcones = false, simul = true, dossPack = true,
         dossExt = false, renomCass = true, ditto = false, batch = false;
    std::uint16_t margeTps = 0;
    std::int32_t decHor = 0;
    std::bitset<26> set;

    Reading(App& app, class WinMain& win) : a(app), w(win) { ResetPending(); }

    void ResetPending() {
        nom = source = cible = Localisation::Txt_Attente();
        textTrash.clear();
        ignorList.clear();
        pasIgnorList = QStringLiteral(".htaccess");
        mode = barOutils = useCopy = 0;
        gererDate = true;
        remplRecent = effDirect = trashIfBeg = ignorElt = false;
        premNiv = true;
        pasIgnor = mngInv = syncIcones = false;
        simul = true;
        dossPack = true;
        dossExt = false;
        renomCass = true;
        ditto = batch = false;
        margeTps = 0;
        decHor = 0;
        set.reset();
    }

    // A value the file should not hold: the default stands. The file is signalled once, after
    // the last line, however many values it lost.
    void Rejected() { damaged = true; }

    // A whole number within lo..hi, tested before any narrowing; `fallback` otherwise.
    std::int64_t Ranged(const QString& v, std::int64_t lo, std::int64_t hi, std::int64_t fallback) {
        const auto n = prefs::ReadNumber(v);
        if (n && *n >= lo && *n <= hi) return *n;
        Rejected();
        return fallback;
    }

    // A folder path read from a line that needed repair is no path.
    QString PathValue(const QString& v, bool repaired) {
        if (!repaired) return v;
        Rejected();
        return QString();
    }

    // Configuration 0 goes to the main window, which would rewrite a list it does not keep as it
    // stands (an empty or repeated entry, a built-in name, an extension before a name): such a
    // list is none the program wrote, and `fallback` stands.
    QString ListValue(const QString& v, bool ignoreLists, const QString& fallback) {
        if (committed > 0) return v;
        const QString list = Fncts::NrmStgEnc(v);
        if (w.IgnorEltsKept(list, ignoreLists) == list) return v;
        Rejected();
        return fallback;
    }

    void ApplicationKey(const QString& key, const QString& v, bool repaired, bool& known);
    void BlockKey(int k, const QString& v, bool repaired);
    void Commit(bool asDefault);
};

void SetSegment0(DesktopSegmentedButton* s, bool v) {
    if (s && s->SegmentCount() > 0) s->SegmentAt(0).SetSelected(v);
}

// The k-th (0-based) field of a list; "" when missing.
QString Field(const QStringList& f, int k) { return k < f.size() ? f[k] : QString(); }

void Reading::ApplicationKey(const QString& key, const QString& v, bool repaired, bool& known) {
    auto is = [&](const char* k) { return key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0; };
    known = true;
    if (is("Date Launch")) {
        try {
            const DateTime d = DateTime::FromSQLDateTime(v.trimmed());
            if (!d.IsNil()) a.DateDerLaunch = d;
        } catch (...) {
        }
    } else if (is("Auto Check Update")) {
        a.AutoCheckUpdt = ReadBool(v);
    } else if (is("Volume Sonore")) {
        // Outside 0..100 the volume takes its default, as the sound settings do.
        const auto n = prefs::ReadNumber(v);
        volSonLu = n && *n >= 0 && *n <= 100 ? std::int16_t(*n) : std::int16_t(-1);
    } else if (is("AppNap HighCpu")) {
        a.AppNapHighCpu = ReadBool(v);
    } else if (is("ListBoxes Police Taille Haut")) {
        lstBxFontLue = v;
    } else if (is("Ouvre Log at Launch")) {
        a.OuvLogLch = ReadBool(v);
    } else if (is("Ouvre Log after Sync")) {
        a.OuvLogApS = ReadBool(v);
    } else if (is("Extension Alias Lnk")) {
        a.ExtAliasLnk = v.compare(QLatin1String(".lnk"), Qt::CaseInsensitive) == 0 ? QStringLiteral(".lnk")
                                                                                  : QStringLiteral("\t");
    } else if (is("Alerte si pas Regl Def")) {
        a.AlertReglDef = ReadBool(v);
    } else if (is("Relatif Path Log")) {
        a.RelPathLog = ReadBool(v);
    } else if (is("Colorier Liste Journal")) {
        a.CoulDsListLog = ReadBool(v);
    } else if (is("Ind Del Trash")) {
        a.IndDelTrash = std::int16_t(Ranged(v, 0, 2, 1));
    } else if (is("VolAmovible Trash")) {
        a.IndAmovTrash = std::int16_t(Ranged(v, 0, 3, 3));
    } else if (is("Nom Doss HistTrash")) {
        a.NomDossHistTrash = Fncts::NrmStgEnc(v);
    } else if (is("TimeOut Copy")) {
        a.TimeOutCopy = std::uint16_t(Ranged(v, 1, 65535, 240));
    } else if (is("Effet son qd Copi-Del")) {
        a.SfCopiDel = ReadBool(v);
    } else if (is("Fenetre WinMain")) {
        const QStringList f = v.split(QLatin1Char(','));
        const std::int16_t def[4] = {-1, -1, 0, 0};
        for (int k = 0; k < 4; ++k) winMainC[k] = std::int16_t(Ranged(Field(f, k), -32768, 32767, def[k]));
    } else if (is("AutoSet WinMain Width/Height")) {
        a.ChgWinMainWH = ReadBool(v);
    } else if (is("Fenetre WinLog")) {
        const QStringList f = v.split(QLatin1Char(','));
        const std::int16_t def[4] = {-1, -1, 0, 0};
        for (int k = 0; k < 4; ++k)
            a.WinLogC[std::size_t(k)] = std::int16_t(Ranged(Field(f, k), -32768, 32767, def[k]));
    } else if (is("Larg Colonnes Liste Log")) {
        a.WLogLargCol = v;
    } else if (is("Taille Texte ListeLog")) {
        a.WLogTailText = v;
    } else if (is("Encodage Log")) {
        const auto n = prefs::ReadNumber(v);
        const std::int64_t last = std::int64_t(a.EncodFich.size()) - 1;
        // A number too long for 64 bits lies beyond the table's either end.
        std::int64_t i = n ? *n : (v.trimmed().startsWith(QLatin1Char('-')) ? 0 : last);
        i = std::max<std::int64_t>(0, std::min(i, last));
        a.WLogEncIndex = std::int16_t(std::min<std::int64_t>(i, 32767));
    } else if (is("Aff F Regl")) {
        SetSegment0(w.SegButtAffRegl, ReadBool(v));
    } else if (is("Fenetre WinRegl")) {
        winReglPlaceLue = true;
        const QStringList f = v.split(QLatin1Char(','));
        class WinRegl* r = WinRegl();
        r->SetLeft(int(Ranged(Field(f, 0), INT16_MIN, INT16_MAX, 0)));
        r->SetTop(int(Ranged(Field(f, 1), INT16_MIN, INT16_MAX, 0)));
    } else if (is("Aff F Batch")) {
        SetSegment0(w.SegButtAffBatch, ReadBool(v));
    } else if (is("Fenetre WinBatch")) {
        winBatchPlaceLue = true;
        const QStringList f = v.split(QLatin1Char(','));
        QRect& place = batchLu.Place;
        place.moveTopLeft(QPoint(int(Ranged(Field(f, 0), INT16_MIN, INT16_MAX, 0)),
                                 int(Ranged(Field(f, 1), INT16_MIN, INT16_MAX, 0))));
        const int h = int(Ranged(Field(f, 3), INT16_MIN, INT16_MAX, 0));
        // The batch window's designed height limits.
        constexpr int minH = 300, maxH = 636;
        place.setHeight(h < minH || h > maxH ? minH : h);
    } else if (is("Tab Symbols (2)")) {
        const QStringList f = v.split(QLatin1Char('\t'));
        const QStringList def = prefs::DefaultSymbols().split(QLatin1Char('\t'));
        if (f.size() != def.size()) return;
        bool ok = true;
        for (int k = 0; ok && k < f.size(); ++k) {
            ok = f[k].toUcs4().size() == def[k].toUcs4().size();
            for (int j = k + 1; ok && j < f.size(); ++j) ok = f[k].compare(f[j], Qt::CaseInsensitive) != 0;
        }
        w.TabSymb = ok ? f : QStringList();
    } else if (is("Fichier Log")) {
        const QString path = PathValue(v, repaired);
        // Found on its disk off the main thread; one that does not answer leaves the place below that disk.
        a.FichLog = FolderItem();
        if (!path.isEmpty() &&
            DiskQuery::Ask<FolderItem>(
                Fncts::ReachedPaths_f(path),
                [path] {
                    try {
                        return Fncts::GetFitemAbsPath(path, true);
                    } catch (const RuntimeException&) {
                        return FolderItem();
                    }
                },
                a.FichLog) != DiskQuery::Reply::Answered) {
            const QString place = Fncts::ShownPathNearAsked_f(path, FolderItem());
            if (place.startsWith(u'/')) a.FichLog = FolderItem(place);
        }
    } else if (is("Aff F Journal")) {
        affLogLu = ReadBool(v);
    } else if (is("Lier Navigation")) {
        if (w.CheckBoxLierNav) w.CheckBoxLierNav->SetValue(ReadBool(v));
    } else if (is("Batch Ttes")) {
        batchLu.BatchTtes = ReadBool(v);
    } else if (is("Batch Tempo")) {
        const auto n = prefs::ReadNumber(v);
        if (n && *n == 0) a.BatchTempo = 30;
        else a.BatchTempo = std::uint16_t(Ranged(v, BatchSchedule::kTempoMin, BatchSchedule::kTempoMax, 30));
    } else if (is("Batch Temp mn")) {
        a.BatchTmn = ReadBool(v);
    } else if (is("Batch Prg")) {
        batchLu.BatchPrg = ReadBool(v);
    } else if (is("Batch J sem")) {
        const QStringList f = v.split(QLatin1Char('\t'));
        for (int k = 0; k < 7; ++k)
            if (ReadBool(Field(f, k))) batchLu.Jsem[std::size_t(k)] = true;
    } else if (is("Batch Hr Mn")) {
        // The batch schedule builds a time from these: only an hour and a minute that exist.
        const QStringList f = v.split(QLatin1Char('\t'));
        static const QRegularExpression twoDigits(QStringLiteral("^[0-9]{1,2}$"));
        QString hour = Field(f, 0), minute = Field(f, 1);
        if (!twoDigits.match(hour).hasMatch() || hour.toInt() > 23 || !twoDigits.match(minute).hasMatch() ||
            minute.toInt() > 59) {
            Rejected();
            hour = QStringLiteral("12");
            minute = QStringLiteral("00");
        }
        batchLu.HrMnSc[0] = hour;
        batchLu.HrMnSc[1] = minute;
        batchLu.HrMnSc[2] = QStringLiteral("00");
    } else {
        known = false;
    }
}

void Reading::BlockKey(int k, const QString& v, bool repaired) {
    // A key met twice, or a new name after values, means the closing line of the previous
    // block is missing or damaged: its values are dropped rather than mixed into this block.
    if (set[std::size_t(k)] || (k == 0 && set.any())) {
        Rejected();
        ResetPending();
    }
    set[std::size_t(k)] = true;
    switch (k) {
        case 0: nom = v; break;
        case 1: source = PathValue(v, repaired); if (source.isEmpty()) source = Localisation::Txt_Attente(); break;
        case 2: cible = PathValue(v, repaired); if (cible.isEmpty()) cible = Localisation::Txt_Attente(); break;
        case 3: mode = std::int16_t(Ranged(v, 0, 2, 0)); break;
        case 4: gererDate = ReadBool(v); break;
        case 5: remplRecent = ReadBool(v); break;
        case 6: effDirect = ReadBool(v); break;
        case 7: trashIfBeg = ReadBool(v); break;
        case 8: textTrash = Fncts::NrmStgEnc(v); break;
        case 9: ignorElt = ReadBool(v); break;
        case 10: premNiv = ReadBool(v); break;
        case 11: ignorList = ListValue(v, true, ignorList); break;
        case 12: pasIgnor = ReadBool(v); break;
        case 13: mngInv = ReadBool(v); break;
        case 14: pasIgnorList = ListValue(v, false, pasIgnorList); break;
        case 15: syncIcones = ReadBool(v); break;
        case 16: barOutils = std::int16_t(Ranged(v, 0, 2, 0)); break;
        case 17: simul = ReadBool(v); break;
        case 18: margeTps = std::uint16_t(Ranged(v, 0, 65535, 0)); break;
        case 19: {
            // Whole hours within a day either way: any other offset would turn "newer" around.
            const std::int64_t n = Ranged(v, -82800, 82800, 0);
            if (n % 3600 != 0) Rejected();
            decHor = std::int32_t(n % 3600 == 0 ? n : 0);
            break;
        }
        case 20: dossPack = ReadBool(v); break;
        case 21: dossExt = ReadBool(v); break;
        case 22: renomCass = ReadBool(v); break;
        case 23: useCopy = std::int16_t(Ranged(v, 0, 2, 0)); break;
        case 24: ditto = ReadBool(v); break;
        case 25: batch = ReadBool(v); break;
        default: break;
    }
}

void Reading::Commit(bool asDefault) {
    if (a.CtrlTextNomTrash(textTrash, 6)) textTrash = Fncts::NrmStgEnc(QStringLiteral("•∆ø◊"));
    w.CfAppendDefaults();
    const std::size_t i = std::size_t(w.CfLastIndex());
    const int q = w.CfLastIndex();
    w.CfNomConfig[q] = asDefault ? QStringLiteral("LastConfig") : nom;
    w.CfDossSource[q] = source;
    w.CfDossCible[q] = cible;
    w.CfModeSync[i] = mode;
    w.CfGererDate[i] = gererDate;
    w.CfRemplRecent[i] = remplRecent;
    w.CfEffDirectElts[i] = effDirect;
    w.CfTrashIfBegin[i] = trashIfBeg;
    w.CfTextTrash[q] = textTrash;
    w.CfIgnorElt[i] = ignorElt;
    w.CfPremNiv[i] = premNiv;
    w.CfIgnorEltList[q] = Fncts::NrmStgEnc(ignorList);
    w.CfPasIgnor[i] = pasIgnor;
    w.CfMngInv[i] = mngInv;
    w.CfPasIgnorList[q] = Fncts::NrmStgEnc(pasIgnorList);
    w.CfSyncIcones[i] = syncIcones;
    w.CfBarOutils[i] = barOutils;
    w.CfSimul[i] = simul;
    w.CfMargeTps[i] = margeTps;
    w.CfDecHor[i] = decHor;
    w.CfDossPackFich[i] = dossPack;
    w.CfDossExtFich[i] = dossExt;
    w.CfRenomCass[i] = renomCass;
    w.CfUseCopy[i] = useCopy;
    w.CfDittoNoRsrc[i] = ditto;
    w.CfBatch[i] = batch;
    if (!asDefault) {
        ++committed;
        ResetPending();
    }
}

// One line of the file, decoded without loss: bytes that are not UTF-8 stay in it as lone
// surrogates until its key says whether its value may hold them.
struct Line {
    QString text;
    bool invalid = false;  // not valid UTF-8
};

// Keys whose values hold on-disk names, which may be any bytes: they are kept as they stand.
bool HoldsNames(const QString& key) {
    static const char* const keys[] = {"Dossier Source", "Dossier Cible", "Ignored Elts List", "Not Ignored List",
                                       "Fichier Log"};
    return std::any_of(std::begin(keys), std::end(keys),
                       [&](const char* k) { return key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0; });
}

QString ClosingLine() { return prefs::ClosingKey() + prefs::Separator() + prefs::ClosingValue(); }

// Splits the bytes at LF (a CR before it belongs to the line end); a lone CR stays in its
// line, so a value can never be cut short by it. A last line without its line end was cut
// off: it is kept only when it is a whole closing line.
std::vector<Line> SplitLines(QByteArray bytes, bool& damaged) {
    std::vector<Line> lines;
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype lf = bytes.indexOf('\n', start);
        const bool complete = lf >= 0;
        QByteArray raw = bytes.mid(start, (complete ? lf : bytes.size()) - start);
        start = complete ? lf + 1 : bytes.size();
        if (complete && raw.endsWith('\r')) raw.chop(1);
        Line line;
        line.text = FromNative(raw);
        line.invalid = !IsValidUtf8(raw.constData(), raw.size());
        if (!complete) {
            damaged = true;
            if (line.text != ClosingLine()) break;
        }
        lines.push_back(std::move(line));
    }
    // The writer ends every file with a closing line: anything else was cut short.
    if (!lines.empty() && lines.back().text != ClosingLine()) damaged = true;
    return lines;
}

}  // namespace

bool App::PrefsCharger() {
    class WinMain& w = *WinMain();
    Reading r(*this, w);
    std::vector<Line> lines;

    // 1-4. The file, read whole.
    const FolderItem folder = Fncts::DossierPref;
    QByteArray bytes;
    PrefsIllisibles = false;
    if (!folder.IsNil()) {
        const FolderItem file = folder.Child(prefs::FileName());
        QString why;
        if (ReadAllBytes(file.NativeBytes(), bytes, why) == FileState::Unreadable) {
            // Nothing of it is known, so nothing may replace it.
            PrefsIllisibles = true;
            r.damaged = true;
            Fncts::BeepNbT(3);
            MessageBox(Localisation::Insert(Localisation::Txt_PrefsIllisible(), {file.NativePath(), why}));
        }
        lines = SplitLines(bytes, r.damaged);
    }

    // 5-6. Help tags: the first line of that key decides.
    Fncts::AffHelpTag = true;
    const QString helpKey = QStringLiteral("Afficher HelpTag") + prefs::Separator();
    for (const Line& l : lines) {
        if (l.text.startsWith(helpKey, Qt::CaseInsensitive)) {
            const QString v = l.text.mid(helpKey.size());
            Fncts::AffHelpTag = ReadBool(l.invalid ? Fncts::NettoiBadEncod(v) : v);
            break;
        }
    }

    // 7. No other window should be open yet.
    Fncts::CtrlFenetrOuv({&w});

    // 8. Defaults.
    if (!w.TabSymb.isEmpty())
        MessageBox(QStringLiteral("Error ! Please contact the authors, PrefsCharger\nWinMain.TabSymb should be empty "
                                  "and contains %1 items.")
                       .arg(w.TabSymb.size()));
    DateDerLaunch = Fncts::MemeDate(DateDuJour);
    AutoCheckUpdt = false;
    AppNapHighCpu = false;
    OuvLogLch = true;
    OuvLogApS = true;
    ExtAliasLnk = QStringLiteral(".lnk");
    AlertReglDef = true;
    RelPathLog = false;
    CoulDsListLog = true;
    IndDelTrash = 1;
    IndAmovTrash = 3;
    NomDossHistTrash.clear();
    TimeOutCopy = 240;
    SfCopiDel = false;
    ChgWinMainWH = true;
    WinLogC[0] = -1;
    WinLogC[1] = -1;
    WLogLargCol.clear();
    WLogTailText = QStringLiteral("11");
    WLogEncIndex = 0;
    FichLog = FolderItem();
    BatchTempo = 30;
    BatchTmn = true;

    // 9. Every line by its key.
    const QString sep = prefs::Separator();
    for (const Line& l : lines) {
        const qsizetype p = l.text.indexOf(sep);
        // A line that is not a known key with its separator is no line the program wrote; nor
        // is one holding a CR, which no value the program writes holds.
        if (p < 0 || l.text.contains(QLatin1Char('\r'))) {
            r.damaged = true;
            continue;
        }
        const QString key = l.text.left(p);
        QString value = l.text.mid(p + sep.size());
        bool repaired = false;
        if (l.invalid && !HoldsNames(key)) {
            value = Fncts::NettoiBadEncod(value);
            repaired = true;
            r.damaged = true;
        }
        try {
            bool known = false;
            r.ApplicationKey(key, value, repaired, known);
            if (known) continue;
            for (int k = 0; k < 26 && !known; ++k) {
                if (key.compare(QLatin1String(prefs::kBlockKeys[k]), Qt::CaseInsensitive) == 0) {
                    r.BlockKey(k, value, repaired);
                    known = true;
                }
            }
            if (known) continue;
            if (key.compare(prefs::ClosingKey(), Qt::CaseInsensitive) == 0) {
                if (value == prefs::ClosingValue()) r.Commit(false);
                else r.Rejected();  // the block stays pending; its next name line drops it
            } else if (key.compare(QLatin1String("Afficher HelpTag"), Qt::CaseInsensitive) != 0) {
                r.damaged = true;
            }
        } catch (const std::exception&) {
            // A value that cannot be used is damage like any other; the reading goes on.
            r.Rejected();
        }
    }
    // Block lines that no closing line ended: a block cut short.
    if (r.set.any()) r.damaged = true;

    // 10. Applying what was read.
    DefVolSon(r.volSonLu, true);
    if (OuvLogLch) SetSegment0(w.SegButtAffLog, r.affLogLu);

    QRect screen(0, 0, 1920, 1080);
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry();
    std::int16_t L = r.winMainC[0], T = r.winMainC[1], W = r.winMainC[2], H = r.winMainC[3];
    if (L < 0 || T < 68 || screen.width() < w.Width() + L || screen.height() < w.Height() + T) {
        L = 20;
        W = std::int16_t(w.Width());
        H = std::int16_t(std::min(w.Height(), screen.height() - 40));
        T = 68;
    }
    // Its title bar first, then as much of it as the screen holds.
    const QMargins cadre = Fncts::Cadre(&w);
    const QPoint frame = Fncts::SurEcran(QRect(L, T, w.Width(), w.Height()).marginsAdded(cadre), Fncts::EcranDispo());
    w.SetLeft(frame.x() + cadre.left());
    w.SetTop(frame.y() + cadre.top());
    // A screen too short for the whole window shows the part it holds; the rest scrolls.
    const int fits = std::max(kMainHeightFloor, Fncts::EcranDispo().height() - cadre.top() - cadre.bottom());
    if (!ChgWinMainWH || screen.height() - 40 < w.Height() || fits < w.Height()) {
        W = std::int16_t(std::max(w.MinimumWidth(), std::min(w.MaximumWidth(), int(W))));
        H = std::int16_t(std::min(fits, std::max(w.MinimumHeight(), std::min(w.MaximumHeight(), int(H)))));
        w.RedimWin(true, std::int16_t(std::clamp(w.MaximumHeight() - int(H), 0, 32767)));
        w.SetWidth(W);
        w.SetHeight(H);
    }
    // The settings window, then the batch window, each placed clear of the windows before it
    // (Fncts::PlaceLibre); a place read that would hide a title bar of the windows before it, or
    // lies within the main window, gives way, and so does a batch window's over the settings window.
    SetBatchReglages(r.batchLu);
    class WinRegl* regl = WinRegl();
    const QRect main = Fncts::Encadrement(&w);
    regl->RePosFenetr(false, !r.winReglPlaceLue);
    if (Fncts::PlaceGenante(regl, QRect(regl->Left(), regl->Top(), regl->Width(), regl->Height()), {main}))
        regl->RePosFenetr(false, true);
    const QRect reglFrame = Fncts::Encadrement(regl);
    RePosWinBatch(false, !r.winBatchPlaceLue || Fncts::Encadrement(&w, BatchReglages().Place).intersects(reglFrame));
    if (Fncts::PlaceGenante(&w, BatchReglages().Place, {main, reglFrame})) RePosWinBatch(false, true);

    bool result = false;
    if (r.committed == 0) {
        r.Commit(true);
        // A damaged file is no first launch: its configurations are in the backup.
        result = !r.damaged;
    }
    if (CtrlTextNomTrash(NomDossHistTrash, 30)) NomDossHistTrash = Fncts::NrmStgEnc(QStringLiteral("VLT_Hist_Trash"));
    const bool otherName = w.CfNomConfig[0].compare(QLatin1String("LastConfig"), Qt::CaseInsensitive) != 0;
    w.CfNomConfig[0] = Localisation::Txt_LastConfig();
    if (w.TabSymb.isEmpty()) w.TabSymb = prefs::DefaultSymbols().split(QLatin1Char('\t'));

    const QStringList font = r.lstBxFontLue.split(QLatin1Char('\t'));
    IndLstBxFont[0] = std::int16_t(std::max(0, Fncts::CreerTabFonts(Field(font, 0), 0)));
    IndLstBxFont[1] = std::int16_t(std::max<qsizetype>(0, Fncts::TabFontTailles.indexOf(Field(font, 1))));
    IndLstBxFont[2] = std::int16_t(std::max<qsizetype>(0, Fncts::TabFontHauts.indexOf(Field(font, 2))));

    // One signal for the whole file, however many of its values were refused; the file as it
    // stands is kept before the next save can replace it.
    const bool keep = r.damaged && !bytes.isEmpty();
    if (keep || otherName) Fncts::BeepNbT(3);
    if (keep) {
        const QString backup = KeepBackup(folder, bytes);
        MessageBox(backup.isEmpty() ? Localisation::Txt_PrefsAbimeSansCopie()
                                    : Localisation::Insert(Localisation::Txt_PrefsAbime(), {backup}));
    }
    return result;
}
