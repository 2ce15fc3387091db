#include "texts/FileTypes.h"

#include <memory>

namespace {
struct Types {
    std::unique_ptr<FileType> any, folder, queText, acceptDrop;
    std::vector<const FileType*> all;
};
Types& types() {
    static Types t;
    return t;
}

std::unique_ptr<FileType> make(const char* name, const char* extensions) {
    auto t = std::make_unique<FileType>();
    t->SetName(QString::fromLatin1(name));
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

void _Initialize() {
    Types& t = types();
    t.all.clear();
    const struct {
        std::unique_ptr<FileType>& slot;
        const char* name;
        const char* extensions;
        const FileType* (*accessor)();
    } table[] = {
        {t.any, "any", ".*", Any},
        {t.folder, "folder", "", Folder},
        {t.queText, "text", ".txt", QueText},
        {t.acceptDrop, "acceptdrop", "", AcceptDrop},
    };
    for (const auto& row : table) {
        row.slot = make(row.name, row.extensions);
        t.all.push_back(row.slot.get());
        row.accessor()->ToText();  // registers it under its name
    }
}

}  // namespace FileTypes
