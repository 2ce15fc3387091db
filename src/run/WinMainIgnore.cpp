#include "config/WinMain.h"

#include "framework/Exceptions.h"
#include "framework/MessageBox.h"
#include "helpers/Fncts.h"

namespace {

const QString kErrHead = QStringLiteral("Error ! Please contact the authors.\n");

// Walks the entries as split from the field: empty entries are dropped with a message, of
// equal entries (case ignored) only the last stays; `keep` files or drops the others.
template <class Keep>
void Clean(QStringList& entries, const QString& emptyMessage, Keep keep) {
    qsizetype i = 0;
    while (i < entries.size()) {
        const QString h = entries.at(i);
        if (h.isEmpty()) {
            entries.removeAt(i);
            MessageBox(kErrHead + emptyMessage);
            continue;
        }
        bool later = false;
        for (qsizetype k = i + 1; k < entries.size() && !later; ++k)
            later = entries.at(k).compare(h, Qt::CaseInsensitive) == 0;
        if (later || !keep(h)) {
            entries.removeAt(i);
            continue;
        }
        ++i;
    }
}

}  // namespace

bool WinMain::EstNomExt(const QString& entry) {
    return !entry.isEmpty() && entry.at(0) == u'.' && entry.indexOf(u'.', 1) < 0;
}

void WinMain::TabIgnorElts(const QString& list, bool ignoreLists) {
    QString text = list;
    if (text.endsWith(u':')) text.chop(1);
    const QStringList entries = text.isEmpty() ? QStringList() : text.split(u':');
    if (ignoreLists) {
        MemIgnorEltNom = entries;
        MemIgnorEltExt.clear();
        Clean(MemIgnorEltNom,
              QStringLiteral("TabIgnorElts, EditFieldIgnorElt should not begin with ':' or have two ':' following "
                             "like '::' !"),
              [this](const QString& h) {
                  // The built-in invisible names are handled by the preparation, never listed here.
                  if (TjIgnorEltInvNom.contains(h, Qt::CaseInsensitive) ||
                      TjIgnorEltInvExt.contains(h, Qt::CaseInsensitive))
                      return false;
                  if (EstNomExt(h)) {
                      MemIgnorEltExt.append(h);
                      return false;
                  }
                  return true;
              });
    } else {
        MemPasIgnor = entries;
        Clean(MemPasIgnor,
              QStringLiteral("TabIgnorElts, EditFieldPasIgnor should not begin with ':' or have two ':' following "
                             "like '::' !"),
              [](const QString&) { return true; });
    }
}

QString WinMain::TextIgnorElts(bool ignoreLists) {
    if (!ignoreLists) return MemPasIgnor.join(u':');
    QStringList all = MemIgnorEltNom;
    all.append(MemIgnorEltExt);
    return all.join(u':');
}

bool WinMain::TraitComDoss(const FolderItem& folder, const QString& ext, bool stop) {
    if (folder.IsNil()) {
        if (stop) Fncts::ArretUrg = true;
        return false;
    }
    if (ThDossExtFich && !ext.isEmpty()) return false;
    if (ThDossPackFich && Fncts::IsPackage_f(folder)) return false;
    return true;
}

void WinMain::IgnorNomsPremNiv() {
    if (!ThPremNiv) return;
    MemIgnorEltNom.clear();
    if (ThMngInv) MemIgnorEltNom = TjIgnorEltInvNom.mid(0, Fin_TjIgnorNom + 1);
}

namespace {

void EffIgnor(class WinMain& w, const FolderItem& folder, int depth,
              const std::function<bool(const QString&, const QString&)>& ignored,
              const std::function<bool(const FolderItem&, const QString&)>& walk) {
    if (depth > FolderItem::MaximumDepth)
        throw StackOverflowException(QStringLiteral("FitemEffIgnor: ") + folder.NativePath());
    std::vector<FolderItem> toDelete;
    std::vector<FolderItem> toVisit;
    const int count = folder.Count();  // an unlistable folder raises: the caller hears of it
    for (int i = 0; i < count; ++i) {
        const FolderItem child = folder.ChildAt(i, false);
        if (child.IsNil()) continue;
        const QString name = Fncts::Naff(child.Name(), true, true);
        const QString ext = Fncts::Extension_f(child, true);
        if (ignored(name, ext)) {
            toDelete.push_back(child);
        } else if (child.IsFolder() && walk(child, ext)) {  // IsFolder never follows a link
            toVisit.push_back(child);
        }
    }
    for (const FolderItem& item : toDelete) Fncts::RemoveFileOrFolder(item, false);
    for (const FolderItem& sub : toVisit) EffIgnor(w, sub, depth + 1, ignored, walk);
}

}  // namespace

void WinMain::FitemEffIgnor(const FolderItem& folder) { FitemEffIgnor(folder, MemIgnorEltNom, MemIgnorEltExt); }

void WinMain::FitemEffIgnor(const FolderItem& folder, const QStringList& ignorEltNom, const QStringList& ignorEltExt) {
    if (folder.IsNil()) throw NilObjectException(QStringLiteral("FitemEffIgnor"));
    const auto ignored = [&ignorEltNom, &ignorEltExt](const QString& name, const QString& ext) {
        if (name.startsWith(u'.') && ext.isEmpty()) return ignorEltExt.contains(name, Qt::CaseInsensitive);
        return ignorEltNom.contains(name, Qt::CaseInsensitive) ||
               (!ext.isEmpty() && ignorEltExt.contains(ext, Qt::CaseInsensitive));
    };
    const auto walk = [this](const FolderItem& f, const QString& ext) { return TraitComDoss(f, ext, false); };
    EffIgnor(*this, folder, 0, ignored, walk);
}
