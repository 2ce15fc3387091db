/*
 * Runs a dialog that picks a folder, or a file name to save under, while FolderListing answers
 * through callbacks. Show starts a listing and Listed fills the table; Confirm starts resolving
 * the typed text, Reached judges the outcome, and Take stores the choice and accepts. Listing,
 * confirming and making a folder each have a generation counter, and an answer carrying an old
 * number is dropped. They share one status line, where listingSaid_ tells whether the words belong
 * to the listing. Wording, deadline and recent folders are common to all choosers of the process.
 */
#include "framework/FileChooser.h"

#include "framework/DesktopApplication.h"
#include "framework/DesktopMenuItem.h"
#include "framework/DesktopQuitMenuItem.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCollator>
#include <QDateTime>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <numeric>

using FolderListing::Entry;

namespace {

FileChooser::Words& words() {
    static FileChooser::Words w;
    return w;
}

std::chrono::milliseconds& deadline() {
    static std::chrono::milliseconds d{20000};
    return d;
}

// Newest first and at most eight long, as Take leaves it; kept in memory for the life of the
// process.
QStringList& recent() {
    static QStringList list;
    return list;
}

// Until the program gives its own, the words of an English desktop.
QString EnglishWord(FileChooser::Word word) {
    using W = FileChooser::Word;
    switch (word) {
    case W::Choose: return QStringLiteral("Choose");
    case W::Save: return QStringLiteral("Save");
    case W::Cancel: return QStringLiteral("Cancel");
    case W::Up: return QStringLiteral("Up");
    case W::Back: return QStringLiteral("Back");
    case W::NewFolder: return QStringLiteral("New folder");
    case W::NewFolderName: return QStringLiteral("Name of the new folder:");
    case W::Name: return QStringLiteral("Name");
    case W::Size: return QStringLiteral("Size");
    case W::Modified: return QStringLiteral("Modified");
    case W::FolderField: return QStringLiteral("Folder:");
    case W::NameField: return QStringLiteral("Name:");
    case W::Places: return QStringLiteral("Places");
    case W::Disks: return QStringLiteral("Disks");
    case W::Recent: return QStringLiteral("Recent");
    case W::Home: return QStringLiteral("Home");
    case W::OnlyFolders: return QStringLiteral("You can only select a folder.");
    case W::NotFound: return QStringLiteral("“¿%” cannot be found.");
    case W::Replace: return QStringLiteral("Replace");
    case W::ReplaceQuestion: return QStringLiteral("“¿%” already exists. Do you want to replace it?");
    case W::Unreadable: return QStringLiteral("This folder cannot be read: ¿%");
    case W::NotMade: return QStringLiteral("The folder could not be made: ¿%");
    case W::CauseNotFound: return QStringLiteral("it does not exist");
    case W::CauseDenied: return QStringLiteral("access is denied");
    case W::CauseNotFolder: return QStringLiteral("an item on the path is not a folder");
    case W::CauseReadOnly: return QStringLiteral("the disk is read-only");
    case W::CauseFull: return QStringLiteral("the disk is full");
    case W::CauseIO: return QStringLiteral("the disk gave a read or write error");
    case W::CauseOther: return QStringLiteral("error number ¿%");
    case W::BadName: return QStringLiteral("“¿%” cannot be a folder's name.");
    case W::NotAFolder: return QStringLiteral("“¿%” is not a folder.");
    case W::OneByte: return QStringLiteral("1 byte");
    }
    return QString();
}

QString With(QString text, const QString& value) { return text.replace(QStringLiteral("¿%"), value); }

// The root's own slash is dropped before one is added: "/" and "usr" give "/usr", not "//usr";
// "/home" and "a" give "/home/a".
QString Child(const QString& folder, const QString& name) {
    return (folder == QLatin1String("/") ? QString() : folder) + u'/' + name;
}

// Cuts the text without asking the disk: "/home/a" gives "/home". In "/home" the slash is at 0,
// and the root is its own parent, so both give "/".
QString ParentOf(const QString& folder) {
    const qsizetype slash = folder.lastIndexOf(u'/');
    return slash <= 0 ? QStringLiteral("/") : folder.left(slash);
}

bool Enterable(Entry::Kind kind) { return kind == Entry::Kind::Folder || kind == Entry::Kind::Link; }

}  // namespace

// The folder's items as the listing gave them: folders first, then by the column chosen; hidden
// items only on demand; in folder mode the files shown but not to be chosen.
class FileChooser::Entries : public QAbstractTableModel {
public:
    Entries(Mode mode, QObject* parent) : QAbstractTableModel(parent), mode_(mode) {
        // Numeric mode compares runs of digits by their value, so "file2" comes before "file10".
        collator_.setNumericMode(true);
        collator_.setCaseSensitivity(Qt::CaseInsensitive);
    }

    // shown_ holds positions in all_, so the two must change inside one reset: a view reading
    // between them would use old positions on the new list.
    void Set(std::vector<Entry> all) {
        beginResetModel();
        all_ = std::move(all);
        Arrange();
        endResetModel();
    }
    void SetHidden(bool shown) {
        beginResetModel();
        hidden_ = shown;
        Arrange();
        endResetModel();
    }
    // Null for a row out of range, the -1 of an invalid index included. The pointer leads into
    // all_ and is good only until the next Set.
    const Entry* At(int row) const { return row >= 0 && row < int(shown_.size()) ? &all_[shown_[row]] : nullptr; }
    int RowOf(const QString& name) const {
        for (int row = 0; row < int(shown_.size()); ++row)
            if (all_[shown_[row]].name == name) return row;
        return -1;
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : int(shown_.size()); }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override {
        const Entry* e = At(index.row());
        if (!e) return {};
        if (role == Qt::DisplayRole) {
            switch (index.column()) {
            case 0: return e->name;
            case 1:
                if (e->kind != Entry::Kind::File) return QString();
                if (e->size == 1) return words().word ? words().word(Word::OneByte) : EnglishWord(Word::OneByte);
                return QLocale().formattedDataSize(e->size);
            case 2: return QLocale().toString(QDateTime::fromSecsSinceEpoch(e->modified), QLocale::ShortFormat);
            }
        }
        if (role == Qt::DecorationRole && index.column() == 0) {
            const QStyle* style = QApplication::style();
            switch (e->kind) {
            case Entry::Kind::Folder: return style->standardIcon(QStyle::SP_DirIcon);
            case Entry::Kind::Link: return style->standardIcon(QStyle::SP_FileLinkIcon);
            default: return style->standardIcon(QStyle::SP_FileIcon);
            }
        }
        if (role == Qt::TextAlignmentRole && index.column() == 1) return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
        static const Word names[] = {Word::Name, Word::Size, Word::Modified};
        return section >= 0 && section < 3 ? (words().word ? words().word(names[section]) : EnglishWord(names[section]))
                                            : QVariant();
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        const Entry* e = At(index.row());
        if (!e) return Qt::NoItemFlags;
        if (mode_ == Mode::Folder && !Enterable(e->kind)) return Qt::ItemNeverHasChildren;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    }
    // The view calls this for a header click and for sortByColumn. Column and order are kept, so a
    // later Set comes out sorted the same way.
    void sort(int column, Qt::SortOrder order) override {
        column_ = column;
        order_ = order;
        beginResetModel();
        Arrange();
        endResetModel();
    }

private:
    // Rebuilds the map from rows to entries; all_ keeps the listing's order. For b, .x, a with
    // hidden items off, shown_ is first 0, 2 and, after sorting by name, 2, 0. Callers hold the
    // model reset around it.
    void Arrange() {
        shown_.clear();
        shown_.reserve(all_.size());
        for (int i = 0; i < int(all_.size()); ++i)
            if (hidden_ || !all_[i].name.startsWith(u'.')) shown_.push_back(i);
        const auto before = [this](int a, int b) {
            const Entry &x = all_[a], &y = all_[b];
            const bool fx = x.kind == Entry::Kind::Folder, fy = y.kind == Entry::Kind::Folder;
            // Decided before order_ is looked at, so folders stay on top in descending order too.
            // Links sort among the files.
            if (fx != fy) return fx;
            int c = 0;
            if (column_ == 1) c = x.size < y.size ? -1 : x.size > y.size ? 1 : 0;
            else if (column_ == 2) c = x.modified < y.modified ? -1 : x.modified > y.modified ? 1 : 0;
            if (c == 0) c = collator_.compare(x.name, y.name);
            // Equal items give false in both directions, as the sort requires; negating the
            // ascending result would make each come before the other.
            return order_ == Qt::AscendingOrder ? c < 0 : c > 0;
        };
        std::stable_sort(shown_.begin(), shown_.end(), before);
    }

    Mode mode_;
    std::vector<Entry> all_;
    std::vector<int> shown_;
    bool hidden_ = false;
    int column_ = 0;
    Qt::SortOrder order_ = Qt::AscendingOrder;
    QCollator collator_;
};

void FileChooser::SetWords(Words w) { words() = std::move(w); }

void FileChooser::SetDeadline(std::chrono::milliseconds d) { deadline() = d; }

std::chrono::milliseconds FileChooser::ChoiceWait() { return std::chrono::milliseconds(300); }

QStringList FileChooser::RecentFolders() { return recent(); }

QStringList FileChooser::MountsIn(const QString& folder) { return words().mountsIn ? words().mountsIn(folder) : QStringList(); }

QString FileChooser::W(Word word) const { return words().word ? words().word(word) : EnglishWord(word); }

// Takes an errno value. Codes that mean the same to the user share a text, such as ENOSPC and
// EDQUOT; an unlisted one shows its number, so the cause stays traceable.
QString FileChooser::Cause(int error) const {
    switch (error) {
    case ENOENT: return W(Word::CauseNotFound);
    case EACCES:
    case EPERM: return W(Word::CauseDenied);
    case ENOTDIR: return W(Word::CauseNotFolder);
    case EROFS: return W(Word::CauseReadOnly);
    case ENOSPC:
    case EDQUOT: return W(Word::CauseFull);
    case EIO: return W(Word::CauseIO);
    default: return With(W(Word::CauseOther), QString::number(error));
    }
}

// The widgets must all be there before FillPlaces and Show run at the end, since these write to
// them. An empty `folder` starts at the home directory, an empty `side` adds no place, and `name`
// counts in save mode only.
FileChooser::FileChooser(QWidget* parent, Mode mode, const QString& caption, const QString& folder, const QString& name,
                         const QString& side)
    : QDialog(parent), mode_(mode), side_(side) {
    setObjectName(QStringLiteral("FileChooser"));
    setWindowTitle(caption);
    setSizeGripEnabled(true);
    resize(780, 470);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    backButton_ = new QPushButton(style()->standardIcon(QStyle::SP_ArrowBack), W(Word::Back), this);
    up_ = new QPushButton(style()->standardIcon(QStyle::SP_ArrowUp), W(Word::Up), this);
    auto* make = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogNewFolder), W(Word::NewFolder), this);
    where_ = new QLabel(this);
    where_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    where_->setMinimumWidth(120);
    where_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(backButton_);
    bar->addWidget(up_);
    bar->addWidget(where_, 1);
    bar->addWidget(make);
    layout->addLayout(bar);

    auto* split = new QSplitter(this);
    places_ = new QListWidget(split);
    places_->setObjectName(QStringLiteral("places"));
    places_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    places_->setIconSize(QSize(16, 16));
    entries_ = new Entries(mode, this);
    table_ = new QTableView(split);
    table_->setObjectName(QStringLiteral("entries"));
    table_->setModel(entries_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setShowGrid(false);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setHighlightSections(false);
    table_->setSortingEnabled(true);
    table_->sortByColumn(0, Qt::AscendingOrder);
    split->addWidget(places_);
    split->addWidget(table_);
    split->setStretchFactor(1, 1);
    split->setSizes({170, 590});
    layout->addWidget(split, 1);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);

    auto* bottom = new QHBoxLayout;
    auto* label = new QLabel(W(mode == Mode::Folder ? Word::FolderField : Word::NameField), this);
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("path"));
    label->setBuddy(field_);
    auto* cancel = new QPushButton(W(Word::Cancel), this);
    accept_ = new QPushButton(W(mode == Mode::Folder ? Word::Choose : Word::Save), this);
    accept_->setObjectName(QStringLiteral("accept"));
    bottom->addWidget(label);
    bottom->addWidget(field_, 1);
    bottom->addWidget(cancel);
    bottom->addWidget(accept_);
    layout->addLayout(bottom);
    // Return is the field's and the list's: no button takes it behind their backs.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setTabOrder(field_, accept_);
    setTabOrder(accept_, cancel);
    setTabOrder(cancel, table_);
    setTabOrder(table_, places_);

    // The completion list lies inside the dialog, over the foot of its list: no window of its own
    // takes the keyboard, the pointer or Escape from the dialog.
    offers_ = new QListWidget(this);
    offers_->setObjectName(QStringLiteral("completions"));
    offers_->setFocusPolicy(Qt::NoFocus);
    offers_->setFrameShape(QFrame::Box);
    offers_->hide();
    field_->installEventFilter(this);
    connect(offers_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        field_->setText(item->text());
        offers_->hide();
        field_->setFocus();
        // setText raises no textEdited, so completion is started by hand, and after setFocus,
        // because Offer shows nothing while the field lacks the focus.
        Complete(field_->text());
    });

    connect(field_, &QLineEdit::returnPressed, this, &FileChooser::Confirm);
    // textEdited comes from typing alone. With textChanged, each setText in this dialog would
    // start a completion and drop a pending confirmation.
    connect(field_, &QLineEdit::textEdited, this, &FileChooser::Complete);
    connect(accept_, &QPushButton::clicked, this, &FileChooser::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(up_, &QPushButton::clicked, this, [this] { Show(ParentOf(folder_)); });
    connect(backButton_, &QPushButton::clicked, this, [this] {
        // The folder leaves the history as it is shown, and false keeps Show from adding the one
        // being left; otherwise Back would swing between two folders.
        if (!back_.isEmpty()) Show(back_.takeLast(), false);
    });
    connect(make, &QPushButton::clicked, this, &FileChooser::NewFolder);
    connect(table_, &QTableView::activated, this, &FileChooser::EnterRow);
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
        // Only what the user points at is put in the field: a listing that comes never replaces it.
        const Entry* e = entries_->At(index.row());
        if (!e || (!table_->hasFocus() && !table_->underMouse())) return;
        // Folder mode writes the whole path, save mode the bare name, which Confirm resolves
        // against folder_. Pointing at a folder in save mode leaves a typed name alone.
        if (mode_ == Mode::Folder && Enterable(e->kind)) field_->setText(Child(folder_, e->name));
        else if (mode_ == Mode::Save && !Enterable(e->kind)) field_->setText(e->name);
    });
    connect(places_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const QString path = item->data(Qt::UserRole).toString();
        if (path.isEmpty()) return;
        Show(path);
        if (mode_ == Mode::Folder) field_->setText(path);
    });
    connect(places_, &QListWidget::itemClicked, places_, &QListWidget::itemActivated);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this), &QShortcut::activated, this, [this] {
        hidden_ = !hidden_;
        entries_->SetHidden(hidden_);
    });
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this), &QShortcut::activated, up_, &QPushButton::click);
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), this), &QShortcut::activated, backButton_,
            &QPushButton::click);
    QuitKeysOn(this);

    FillPlaces();
    // No folder is shown yet, so a relative one is resolved against the root. Show must run before
    // the field is filled, as folder mode takes folder_ for its text.
    Show(folder.isEmpty() ? QDir::homePath() : FolderListing::Absolute(folder, QStringLiteral("/")), false);
    field_->setText(mode == Mode::Folder ? folder_ : name);
    field_->selectAll();
    field_->setFocus();
}

void FileChooser::QuitKeysOn(QDialog* dialog) {
    // The dialog holds every other window, so the Quit item's keys would reach none: they close the
    // dialog, and any question it asks, as cancelled, and the quit is carried out once it has ended.
    for (DesktopMenuItem* item : DesktopMenuItem::ItemsWithShortcut())
        if (dynamic_cast<DesktopQuitMenuItem*>(item))
            for (const QKeySequence& keys : item->KeySequences())
                connect(new QShortcut(keys, dialog), &QShortcut::activated, this, [this, dialog, item] {
                    quit_ = item;
                    // A question runs its own event loop above the chooser's, so it is ended as
                    // well, and its caller sees a refusal.
                    if (dialog != this) dialog->reject();
                    reject();
                });
}

void FileChooser::FillPlaces() {
    places_->clear();
    const auto header = [this](Word word) {
        auto* item = new QListWidgetItem(W(word), places_);
        // A heading: read as plainly as the places under it, never chosen.
        item->setFlags(Qt::ItemIsEnabled);
        QFont font = item->font();
        font.setBold(true);
        item->setFont(font);
    };
    const auto place = [this](const QString& name, const QString& path, QStyle::StandardPixmap icon) {
        auto* item = new QListWidgetItem(style()->standardIcon(icon), name, places_);
        item->setData(Qt::UserRole, path);
        item->setToolTip(path);
    };
    header(Word::Places);
    place(W(Word::Home), QDir::homePath(), QStyle::SP_DirHomeIcon);
    // dirName is empty for the root, where the path itself is shown instead: "/data/films" reads
    // "films", "/" reads "/".
    if (!side_.isEmpty()) place(QDir(side_).dirName().isEmpty() ? side_ : QDir(side_).dirName(), side_, QStyle::SP_DirIcon);
    if (words().disks) {
        const std::vector<Place> disks = words().disks();
        if (!disks.empty()) header(Word::Disks);
        for (const Place& disk : disks) place(disk.name, disk.path, QStyle::SP_DriveHDIcon);
    }
    if (!recent().isEmpty()) header(Word::Recent);
    for (const QString& folder : recent()) place(QDir(folder).dirName().isEmpty() ? folder : QDir(folder).dirName(), folder,
                                                  QStyle::SP_DirIcon);
}

// Changes the folder at once and empties the table; the rows follow when the listing comes.
// folder_ stays changed even if the folder turns out unreadable.
void FileChooser::Show(const QString& folder, bool remember) {
    // Going from "/a" to "/a/b" and then "/a/b/c" leaves "/a" and "/a/b" in back_; showing the
    // same folder again adds nothing.
    if (remember && !folder_.isEmpty() && folder != folder_) back_ << folder_;
    backButton_->setEnabled(!back_.isEmpty());
    folder_ = folder;
    where_->setText(folder);
    up_->setEnabled(folder != QLatin1String("/"));
    entries_->Set({});
    listed_ = false;
    const int generation = ++listGeneration_;
    listAsking_ = folder;
    Say(QString(), false);
    FolderListing::List(
        folder, MountsIn(folder), this,
        [this, generation](const QString& at) {
            if (generation != listGeneration_) return;
            listAsking_ = at;
            // Progress only updates words already on the line, so a listing that ends quickly does
            // not flash a text.
            if (!status_->text().isEmpty()) Waiting(at, generation, true);
        },
        [this, generation](const FolderListing::Listing& l) { Listed(l, generation); });
    QTimer::singleShot(150, this, [this, generation] { Waiting(listAsking_, generation, true); });
    // The deadline changes the words but does not stop the listing: a late answer still fills the
    // table.
    QTimer::singleShot(deadline(), this, [this, generation] {
        if (generation != listGeneration_ || listed_ || !words().silent) return;
        Say(words().silent(listAsking_), true);
        listingSaid_ = true;
    });
}

// `listing` tells which counter the number belongs to. A listing must also be unanswered; a
// confirmation needs no such flag, because its counter moves on when it ends.
void FileChooser::Waiting(const QString& path, int generation, bool listing) {
    if (listing ? generation != listGeneration_ || listed_ : generation != confirmGeneration_) return;
    if (words().waiting) Say(words().waiting(path), false);
    // Set after Say, which clears it; in the other order Listed would not know the words as the
    // listing's and would leave them standing.
    listingSaid_ = listing;
}

void FileChooser::Listed(const FolderListing::Listing& listing, int generation) {
    if (generation != listGeneration_) return;
    // Set for a failure too, so that Show's timers do not write over the reason. The table then
    // stays empty, as Show left it.
    listed_ = true;
    if (listing.error != 0) {
        Say(With(W(Word::Unreadable), Cause(listing.error)), true);
        listingSaid_ = true;
        return;
    }
    // What a confirmed text brought is left in view: only the listing's own words go.
    if (listingSaid_) Say(QString(), false);
    entries_->Set(listing.entries);
}

void FileChooser::Say(const QString& text, bool problem) {
    listingSaid_ = false;
    status_->setText(text);
    QPalette palette = this->palette();
    if (problem) {
        const bool dark = palette.color(QPalette::Window).lightness() < 128;
        palette.setColor(QPalette::WindowText, dark ? QColor(255, 138, 128) : QColor(176, 0, 32));
    }
    status_->setPalette(palette);
}

// Runs on each edit and after a pick. The folder part is listed once and its names kept in
// completions_, so further typing inside the same folder is answered by Offer without the disk.
void FileChooser::Complete(const QString& text) {
    // A text changed after Return is another choice: what the last one waits for is dropped.
    ++confirmGeneration_;
    if (!listingSaid_) Say(QString(), false);
    // "/usr/li" gives the folder "/usr/" and leaves "li" for Offer to match; "li" alone has no
    // folder part and looks in folder_. A "~" with no slash yet offers nothing.
    const qsizetype slash = text.lastIndexOf(u'/');
    const QString typedFolder = slash < 0 ? QString() : text.left(slash + 1);
    const QString folder = typedFolder.isEmpty() ? (text.startsWith(u'~') ? QString() : folder_)
                                                 : FolderListing::Absolute(typedFolder, folder_);
    if (folder.isEmpty()) {
        offers_->hide();
        return;
    }
    if (folder == completing_) {
        Offer();
        return;
    }
    completing_ = folder;
    completions_.clear();
    offers_->hide();
    FolderListing::List(folder, QStringList(), this, {}, [this, typedFolder](const FolderListing::Listing& listing) {
        if (listing.folder != completing_) return;
        completions_.clear();
        // Built on the folder as typed, because Offer compares with the field from its first
        // character: "~/do" can match "~/docs", but not the absolute path.
        for (const Entry& e : listing.entries)
            if (mode_ == Mode::Save || Enterable(e.kind)) completions_ << typedFolder + e.name;
        completions_.sort();
        Offer();
    });
}

void FileChooser::Offer() {
    // Offered under the field's text, never put in it: the text stays as typed until the user picks.
    const QString now = field_->text();
    // A folder of many thousands offers the first few hundred: more is no help and costs the window.
    constexpr qsizetype kMostOffered = 200;
    QStringList shown;
    // A name with a leading dot is offered when hidden items are shown or the name being typed
    // starts with a dot: "/a/.c" brings "/a/.config", "/a/" does not. A text already complete is
    // not offered to itself.
    for (const QString& offer : completions_)
        if (shown.size() < kMostOffered && offer.startsWith(now) && offer != now && (!offer.mid(now.lastIndexOf(u'/') + 1).startsWith(u'.') || hidden_ ||
                                                      now.mid(now.lastIndexOf(u'/') + 1).startsWith(u'.')))
            shown << offer;
    offers_->clear();
    // Names may arrive after the user has left the field; the list must not open then.
    if (shown.isEmpty() || !field_->hasFocus()) {
        offers_->hide();
        return;
    }
    offers_->addItems(shown);
    // At most eight rows, the rest by scrolling. With rows 20 high and a frame of 1, eight rows
    // take 8 * 20 + 2 = 162.
    const int rows = std::min<int>(int(shown.size()), 8);
    const int height = rows * offers_->sizeHintForRow(0) + 2 * offers_->frameWidth();
    const QPoint at = field_->mapTo(this, QPoint(0, -height));
    offers_->setGeometry(at.x(), at.y(), field_->width(), height);
    offers_->raise();
    offers_->show();
}

// Only starts the check. The end comes from Reached or, in folder mode, from TakeWaiting,
// whichever is first; each moves confirmGeneration_ on, which silences the other and the timers.
void FileChooser::Confirm() {
    const QString text = field_->text();
    const QString path = text.isEmpty() && mode_ == Mode::Folder ? folder_ : FolderListing::Absolute(text, folder_);
    if (text.isEmpty() && mode_ == Mode::Save) return;
    if (path.isEmpty()) {
        Say(With(W(Word::NotFound), text), true);
        return;
    }
    const int generation = ++confirmGeneration_;
    asking_ = path;
    // Otherwise TakeWaiting could take the likely path of an earlier text.
    likely_.clear();
    // A closing slash says a folder is meant: in save mode Reached then refuses "films/" if it is
    // no folder, rather than saving a file "films".
    folderTyped_ = text.endsWith(u'/');
    FolderListing::Resolve(
        path, words().mounts ? words().mounts() : std::vector<FolderListing::Mount>(), this,
        [this, generation](const QString& at, const QString& likely) {
            if (generation != confirmGeneration_) return;
            asking_ = at;
            likely_ = likely;
            if (!status_->text().isEmpty() && words().waiting) Say(words().waiting(at), false);
        },
        [this, generation](const FolderListing::Reached& r) { Reached(r, generation); });
    QTimer::singleShot(150, this, [this, generation] { Waiting(asking_, generation, false); });
    // Save mode gets no early choice: it has to know whether the file exists before it can ask
    // about replacing it.
    if (mode_ == Mode::Folder) QTimer::singleShot(ChoiceWait(), this, [this, generation] { TakeWaiting(generation); });
    // A choice no disk has told yet goes on waiting, said past the deadline, until the walk ends.
    QTimer::singleShot(deadline(), this, [this, generation] {
        if (generation == confirmGeneration_ && words().silent) Say(words().silent(asking_), true);
    });
}

void FileChooser::TakeWaiting(int generation) {
    if (generation != confirmGeneration_) return;
    // A folder on a disk that has not answered is the user's choice all the same: it waits for its
    // disk beside the window, as a stored one does. Only once the walk is sure where the text leads:
    // a ".." after a name not yet read could step back from a link.
    if (likely_.isEmpty()) {
        // Looks again at each interval until a likely path is there or the counter has moved on,
        // through an answer, an edit or another Return.
        QTimer::singleShot(ChoiceWait(), this, [this, generation] { TakeWaiting(generation); });
        return;
    }
    Take(likely_);
}

// Folder mode takes an existing folder and nothing else. Save mode steps into a folder, asks
// before replacing a file, and takes a new name if its parent was found.
void FileChooser::Reached(const FolderListing::Reached& r, int generation) {
    if (generation != confirmGeneration_) return;
    // Ends this round first, so Confirm's timers cannot write over the message below or speak
    // while the replace question runs its event loop.
    ++confirmGeneration_;
    if (!listingSaid_) Say(QString(), false);
    if (mode_ == Mode::Folder) {
        if (r.exists && r.folder) Take(r.path);
        else if (r.exists) Say(W(Word::OnlyFolders), true);
        else Say(With(W(Word::NotFound), field_->text()), true);
        return;
    }
    if (r.exists && r.folder) {
        Show(r.path);
        field_->clear();
        return;
    }
    if (folderTyped_) {
        Say(With(W(r.exists ? Word::NotAFolder : Word::NotFound), field_->text()), true);
        return;
    }
    // A new file needs only its parent: "/a/new.txt" passes if "/a" is there.
    if (!r.exists && !r.parentFound) {
        Say(With(W(Word::NotFound), field_->text()), true);
        return;
    }
    if (r.exists) {
        QMessageBox ask(QMessageBox::Question, windowTitle(), With(W(Word::ReplaceQuestion), QDir(r.path).dirName()),
                        QMessageBox::Cancel, this);
        QPushButton* replace = ask.addButton(W(Word::Replace), QMessageBox::AcceptRole);
        ask.button(QMessageBox::Cancel)->setText(W(Word::Cancel));
        ask.setDefaultButton(QMessageBox::Cancel);
        QuitKeysOn(&ask);
        ask.exec();
        // Compared with the button itself, so Escape, the close box and the Quit keys all count as
        // a refusal.
        if (ask.clickedButton() != replace) return;
    }
    Take(r.path);
}

void FileChooser::Take(const QString& path) {
    ++confirmGeneration_;
    // Must be set before accept ends the loop in Run, which reads it. The recent folder is the
    // parent in save mode: "/a/b.txt" records "/a".
    chosen_ = path;
    const QString folder = mode_ == Mode::Folder ? path : ParentOf(path);
    recent().removeAll(folder);
    recent().prepend(folder);
    while (recent().size() > 8) recent().removeLast();
    accept();
}

void FileChooser::EnterRow(const QModelIndex& index) {
    const Entry* e = entries_->At(index.row());
    if (!e) return;
    // Taken before Show, which empties the model and leaves `e` pointing nowhere.
    const QString path = Child(folder_, e->name);
    if (Enterable(e->kind)) {
        Show(path);
        if (mode_ == Mode::Folder) field_->setText(path);
    } else if (mode_ == Mode::Save) {
        field_->setText(e->name);
        Confirm();
    }
}

void FileChooser::NewFolder() {
    QInputDialog ask(this);
    ask.setWindowTitle(W(Word::NewFolder));
    ask.setLabelText(W(Word::NewFolderName));
    ask.setTextValue(W(Word::NewFolder));
    QuitKeysOn(&ask);
    if (ask.exec() != QDialog::Accepted) return;
    const QString name = ask.textValue().trimmed();
    // A slash would make it a path, and "." and ".." stand for folders already there. Blanks alone
    // were trimmed to an empty name.
    if (name.isEmpty() || name.contains(u'/') || name == QLatin1String(".") || name == QLatin1String("..")) {
        Say(With(W(Word::BadName), name), true);
        return;
    }
    // Copied because the user may move on before the answer comes; the new folder is then made but
    // not shown.
    const QString in = folder_;
    const int generation = ++makeGeneration_;
    const auto pending = [this, generation] { return generation == makeGeneration_; };
    QTimer::singleShot(150, this, [this, in, pending] {
        if (pending() && words().waiting) Say(words().waiting(in), false);
    });
    QTimer::singleShot(deadline(), this, [this, in, pending] {
        if (pending() && words().silent) Say(words().silent(in), true);
    });
    FolderListing::MakeFolder(in, name, this, [this, in, generation](const QString& made, int error) {
        if (generation != makeGeneration_) return;
        // Turns pending false, so the two timers above stay quiet.
        ++makeGeneration_;
        if (made.isEmpty()) {
            Say(With(W(Word::NotMade), Cause(error)), true);
            return;
        }
        Say(QString(), false);
        if (folder_ != in) return;
        Show(made);
        if (mode_ == Mode::Folder) field_->setText(made);
    });
}

// QDialog would take a Return that got this far as a click on a default button. Other keys go on
// to it, among them Escape, which cancels.
void FileChooser::keyPressEvent(QKeyEvent* event) {
    // Return in the field or the list has been dealt with there.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) return;
    QDialog::keyPressEvent(event);
}

// Sees the field's keys before the field does, since the list itself takes no focus. True ends the
// event here; false lets the field handle it.
bool FileChooser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress && offers_->isVisible()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const int row = offers_->currentRow();
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) {
            // Row -1 means no line is picked. Down from -1 goes to 0 and stops at the last line;
            // Up from 0 returns to -1, where Return again takes the text as typed.
            const int next = key->key() == Qt::Key_Down ? std::min(row + 1, offers_->count() - 1) : std::max(row - 1, -1);
            offers_->setCurrentRow(next);
            return true;
        }
        // Return takes a line the user picked with the arrows into the field; else the text as typed.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && row >= 0) {
            // Picking only fills the field and completes from there; a further Return with no line
            // picked confirms.
            field_->setText(offers_->item(row)->text());
            offers_->hide();
            Complete(field_->text());
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) offers_->hide();
    }
    if (watched == field_ && event->type() == QEvent::FocusOut) offers_->hide();
    return QDialog::eventFilter(watched, event);
}

// Blocks until the dialog ends. Takes over a chooser made with new and deletes it; an empty result
// means cancelled.
QString FileChooser::Run(FileChooser* dialog) {
    // The event loop may destroy the dialog, for instance along with its parent; the pointer then
    // reads null and nothing more is touched.
    QPointer<FileChooser> dlg = dialog;
    dlg->setWindowModality(Qt::ApplicationModal);
    const bool accepted = DesktopApplication::ExecDialog(*dlg) == QDialog::Accepted;
    if (!dlg) return QString();
    const QString result = accepted ? dlg->chosen_ : QString();
    // Put off by a zero timer, so the quit starts from the event loop after the dialog is deleted
    // and Run has returned. With the item as context, nothing runs if it is gone by then.
    if (QPointer<DesktopMenuItem> quit = dlg->quit_)
        QTimer::singleShot(0, quit, [quit] {
            if (quit->Enabled()) quit->Invoke();
        });
    delete dlg;
    return result;
}
