/*
 * Keeps the four file types in one function-local static: _Initialize fills the slots and the
 * ordered list, and the accessors hand out plain pointers to those objects, with no lock.
 */
#include "texts/FileTypes.h"

#include "texts/Localisation.h"

#include <memory>

namespace {
// The named members own the objects; all only points at them, so it must be rebuilt whenever a
// slot is replaced.
struct Types {
    std::unique_ptr<FileType> any, folder, queText, acceptDrop;
    std::vector<const FileType*> all;
};
Types& types() {
    static Types t;
    return t;
}

std::unique_ptr<FileType> make(const QString& name, const char* extensions) {
    auto t = std::make_unique<FileType>();
    t->SetName(name);
    t->SetExtensions(QString::fromLatin1(extensions));
    return t;
}
}  // namespace

namespace FileTypes {

const FileType* Any() { return types().any.get(); }
const FileType* Folder() { return types().folder.get(); }
const FileType* QueText() { return types().queText.get(); }
const FileType* AcceptDrop() { return types().acceptDrop.get(); }

const std::vector<const FileType*>& AllFileTypes() { return types().all; }

// A second call destroys the earlier objects, so pointers taken before it no longer hold.
void _Initialize() {
    Types& t = types();
    t.all.clear();
    const struct {
        std::unique_ptr<FileType>& slot;
        QString name;
        const char* extensions;
        const FileType* (*accessor)();
    } table[] = {
        {t.any, QStringLiteral("any"), ".*", Any},
        {t.folder, QStringLiteral("folder"), "", Folder},
        // Shown as the save dialog's file type: in the interface's language.
        {t.queText, Localisation::TypeTexte(), ".txt", QueText},
        {t.acceptDrop, QStringLiteral("acceptdrop"), "", AcceptDrop},
    };
    for (const auto& row : table) {
        // The slot refers into the static and must be filled before the accessor below reads it.
        row.slot = make(row.name, row.extensions);
        t.all.push_back(row.slot.get());
        row.accessor()->ToText();  // registers it under its name
    }
}

}  // namespace FileTypes
