/*
 * Holds the fixed list of text encodings and turns it into the rows of an encoding popup.
 * EncodTable builds one entry per row, CreerEncodTab loads them into EncodFich, and
 * CreerEncodPopup drops unusable and repeated entries from EncodFich and from the parallel name
 * list TampTab before it fills the popup. CreerEncodTab has to run first, because the popup step
 * pairs the two lists by position. After pruning, a popup row, a TampTab name and an EncodFich
 * entry share one index, the one EncodFichAt takes.
 */
#include "app/App.h"

#include "framework/DesktopPopupMenu.h"
#include "framework/MessageBox.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the table: display name, code, internet name, converter. An empty converter
// means this system cannot convert it: the entry then has no internet name either.
struct Row {
    const char* name;
    // Not a unique key: WindowsANSI and WindowsLatin1 both carry 0x500.
    qint64 code;
    // An entry with an empty name here is dropped by CreerEncodPopup.
    const char* internetName;
    // The converter's own spelling, which may differ from the internet name: DOSArabic has IBM864
    // there and CP864 here.
    const char* iconvName;
};

// Entries 0 to 88, taken by name.
const Row kNamed[] = {
    {"UTF8", 0x08000100, "UTF-8", "UTF-8"},
    {"UTF16", 0x100, "UTF-16", "UTF-16"},
    {"UTF16BE", 0x10000100, "UTF-16BE", "UTF-16BE"},
    {"UTF16LE", 0x14000100, "UTF-16LE", "UTF-16LE"},
    {"UTF32", 0x0C000100, "UTF-32", "UTF-32"},
    {"UTF32BE", 0x18000100, "UTF-32BE", "UTF-32BE"},
    {"UTF32LE", 0x1C000100, "UTF-32LE", "UTF-32LE"},
    {"ASCII", 0x600, "US-ASCII", "ASCII"},
    {"DOSArabic", 0x419, "IBM864", "CP864"},
    {"DOSBalticRim", 0x406, "IBM775", "CP775"},
    {"DOSCanadianFrench", 0x418, "IBM863", "CP863"},
    {"DOSChineseSimplif", 0x421, "GBK", "CP936"},
    {"DOSCyrillic", 0x413, "IBM855", "CP855"},
    {"DOSGreek", 0x405, "cp737", "CP737"},
    {"DOSGreek1", 0x411, "IBM851", "CP851"},
    {"DOSGreek2", 0x41C, "IBM869", "CP869"},
    {"DOSHebrew", 0x417, "IBM862", "CP862"},
    {"DOSIcelandic", 0x416, "IBM861", "CP861"},
    {"DOSLatin1", 0x410, "IBM850", "CP850"},
    {"DOSLatin2", 0x412, "IBM852", "CP852"},
    {"DOSLatinUS", 0x400, "IBM437", "CP437"},
    {"DOSNordic", 0x41A, "IBM865", "CP865"},
    {"DOSPortuguese", 0x415, "IBM860", "CP860"},
    {"DOSRussian", 0x41B, "IBM866", "CP866"},
    {"DOSTurkish", 0x414, "IBM857", "CP857"},
    {"ISOLatin1", 0x201, "ISO-8859-1", "ISO-8859-1"},
    {"ISOLatin2", 0x202, "ISO-8859-2", "ISO-8859-2"},
    {"ISOLatin3", 0x203, "ISO-8859-3", "ISO-8859-3"},
    {"ISOLatin4", 0x204, "ISO-8859-4", "ISO-8859-4"},
    {"ISOLatin5", 0x209, "ISO-8859-9", "ISO-8859-9"},
    {"ISOLatin6", 0x20A, "ISO-8859-10", "ISO-8859-10"},
    {"ISOLatin7", 0x20D, "ISO-8859-13", "ISO-8859-13"},
    {"ISOLatin8", 0x20E, "ISO-8859-14", "ISO-8859-14"},
    {"ISOLatin9", 0x20F, "ISO-8859-15", "ISO-8859-15"},
    {"ISOLatinArabic", 0x206, "ISO-8859-6", "ISO-8859-6"},
    {"ISOLatinCyrillic", 0x205, "ISO-8859-5", "ISO-8859-5"},
    {"ISOLatinGreek", 0x207, "ISO-8859-7", "ISO-8859-7"},
    {"ISOLatinHebrew", 0x208, "ISO-8859-8", "ISO-8859-8"},
    {"KOI8_R", 0xA02, "KOI8-R", "KOI8-R"},
    {"MacArabic", 4, "", ""},
    {"MacArmenian", 24, "", ""},
    {"MacBengali", 13, "", ""},
    {"MacBurmese", 19, "", ""},
    {"MacCeltic", 39, "", ""},
    {"MacCentralEurRoman", 29, "x-mac-ce", "MAC-CENTRALEUROPE"},
    {"MacChineseSimp", 25, "", ""},
    {"MacChineseTrad", 2, "", ""},
    {"MacCroatian", 36, "", ""},
    {"MacCyrillic", 7, "x-mac-cyrillic", "MAC-CYRILLIC"},
    {"MacDevanagari", 9, "", ""},
    {"MacDingbats", 34, "", ""},
    {"MacEthiopic", 28, "", ""},
    {"MacExtArabic", 31, "", ""},
    {"MacGaelic", 40, "", ""},
    {"MacGeorgian", 23, "", ""},
    {"MacGreek", 6, "", ""},
    {"MacGujarati", 11, "", ""},
    {"MacGurmukhi", 10, "", ""},
    {"MacHebrew", 5, "", ""},
    {"MacIcelandic", 37, "x-mac-icelandic", "MAC-IS"},
    {"MacJapanese", 1, "", ""},
    {"MacKannada", 16, "", ""},
    {"MacKhmer", 20, "", ""},
    {"MacKorean", 3, "", ""},
    {"MacLaotian", 22, "", ""},
    {"MacMalayalam", 17, "", ""},
    {"MacMongolian", 27, "", ""},
    {"MacOriya", 12, "", ""},
    {"MacRoman", 0, "macintosh", "MACINTOSH"},
    {"MacRomanian", 38, "", ""},
    {"MacSinhalese", 18, "", ""},
    {"MacSymbol", 33, "", ""},
    {"MacTamil", 14, "", ""},
    {"MacTelugu", 15, "", ""},
    {"MacThai", 21, "", ""},
    {"MacTibetan", 26, "", ""},
    {"MacTurkish", 35, "", ""},
    {"MacVietnamese", 30, "", ""},
    {"WindowsANSI", 0x500, "windows-1252", "CP1252"},
    {"WindowsArabic", 0x506, "windows-1256", "CP1256"},
    {"WindowsBalticRim", 0x507, "windows-1257", "CP1257"},
    {"WindowsCyrillic", 0x502, "windows-1251", "CP1251"},
    {"WindowsGreek", 0x503, "windows-1253", "CP1253"},
    {"WindowsHebrew", 0x505, "windows-1255", "CP1255"},
    {"WindowsKoreanJohab", 0x510, "JOHAB", "JOHAB"},
    {"WindowsLatin1", 0x500, "windows-1252", "CP1252"},
    {"WindowsLatin2", 0x501, "windows-1250", "CP1250"},
    {"WindowsLatin5", 0x504, "windows-1254", "CP1254"},
    {"WindowsVietnamese", 0x508, "windows-1258", "CP1258"},
};

// Entries 89 to 106, taken by code. The bare character sets (JIS X 0208 and the like) are not
// byte streams and have no converter here.
const Row kCoded[] = {
    {"MacFarsi", 140, "", ""},
    {"UnicodeV1_1", 257, "ISO-10646-UCS-2", "UCS-2"},
    {"JIS_X0201_76", 1568, "", ""},
    {"JIS_X0208_90", 1570, "", ""},
    {"JIS_X0212_90", 1571, "", ""},
    {"JIS_C6226_78", 1572, "", ""},
    {"GB_2312_80", 1584, "", ""},
    {"KSC_5601_87", 1600, "", ""},
    {"ISO_2022_JP", 2080, "ISO-2022-JP", "ISO-2022-JP"},
    {"ISO_2022_JP_2", 2081, "ISO-2022-JP-2", "ISO-2022-JP-2"},
    {"ISO_2022_CN", 2096, "ISO-2022-CN", "ISO-2022-CN"},
    {"ISO_2022_CN_EXT", 2097, "ISO-2022-CN-EXT", "ISO-2022-CN-EXT"},
    {"ISO_2022_KR", 2112, "ISO-2022-KR", "ISO-2022-KR"},
    {"EUC_JP", 2336, "EUC-JP", "EUC-JP"},
    {"EUC_TW", 2353, "EUC-TW", "EUC-TW"},
    {"HZ_GB_2312", 2565, "", ""},
    {"NextStepLatin", 2817, "", ""},
    {"EBCDIC_CP037", 3074, "IBM037", "IBM037"},
};

// TextEncoding takes the code first, whereas a row starts with the name. Latin-1 decoding is
// enough because the table texts are plain ASCII.
TextEncoding make(const Row& r) {
    return TextEncoding(r.code, QString::fromLatin1(r.name), QString::fromLatin1(r.internetName),
                        QByteArray(r.iconvName));
}

// Charset names do not depend on case, so utf-8 and UTF-8 count as the same.
bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

}  // namespace

// Row order fixes the positions: kNamed fills 0 to 88 and kCoded 89 to 106, so adding or moving a
// row shifts the later indexes. CreerEncodPopup calls this again and counts on the same order that
// CreerEncodTab received.
std::vector<TextEncoding> App::EncodTable() {
    std::vector<TextEncoding> table;
    table.reserve(std::size(kNamed) + std::size(kCoded));
    for (const Row& r : kNamed) table.push_back(make(r));
    for (const Row& r : kCoded) {
        // The coded entries are looked up by code, as any other part of the program would.
        if (GetTextEncoding(r.code).Name() != QLatin1String(r.name)) TextEncoding::Register(make(r));
        // Looked up again after the possible registration. If the code still answers with another
        // name, the row itself is used, so the position is filled with the table's name either
        // way.
        TextEncoding e = GetTextEncoding(r.code);
        table.push_back(e.Name() == QLatin1String(r.name) ? e : make(r));
    }
    return table;
}

void App::CreerEncodTab() {
    if (!EncodFich.empty()) {
        // The number shown is the last index, not the count: 107 entries give 106.
        MessageBox(QStringLiteral("Error ! Please contact the authors.\nCreerEncodTab\nEncodFich should be empty (-1), and has ") +
                   QString::number(static_cast<int>(EncodFich.size()) - 1) + QStringLiteral(" items"));
    }
    const std::vector<TextEncoding> table = EncodTable();
    EncodFich.insert(EncodFich.end(), table.begin(), table.end());
}

// An index outside the list, -1 included, yields UTF-8. Positions refer to the list as it stands
// now: MacCentralEurRoman is at 44 after CreerEncodTab and at 39 once CreerEncodPopup has dropped
// the five entries before it that have no internet name.
TextEncoding App::EncodFichAt(int index) const {
    if (index < 0 || index >= static_cast<int>(EncodFich.size())) return Encodings::UTF8();
    return EncodFich[static_cast<size_t>(index)];
}

// Pruning is done only while TampTab is empty; once it is filled, a call just compares the lengths
// and refills the popup. A null CePopUp is accepted, and both lists are still prepared.
void App::CreerEncodPopup(DesktopPopupMenu* CePopUp) {
    const auto lastIndex = [](const auto& list) { return static_cast<int>(list.size()) - 1; };
    // The last valid index, -1 for an empty list. It is kept by hand and must go down by one with
    // each removal.
    int fin = lastIndex(EncodFich);
    const auto twoValueCheck = [&] {
        if (fin != lastIndex(TampTab)) {
            MessageBox(QStringLiteral("Error ! Please contact the authors. CreerEncodPopup\nEncodFich.LastIndex = ") +
                       QString::number(fin) + QStringLiteral("\nTampTab.LastIndex = ") +
                       QString::number(lastIndex(TampTab)));
            // The shorter list sets the limit, so neither is read past its end.
            fin = std::min(fin, lastIndex(TampTab));
        }
    };
    if (TampTab.isEmpty()) {
        // The names come from a fresh full table, not from EncodFich, so EncodFich must still be
        // unpruned here for the positions to match.
        for (const TextEncoding& e : EncodTable()) TampTab.append(e.Name());
        twoValueCheck();
        int i = 0;
        while (i <= fin) {
            const TextEncoding& ei = EncodFich[static_cast<size_t>(i)];
            if (ei.InternetName().isEmpty()) {
                // Both lists lose the same position and i stays put, since the next entry has
                // moved into it: MacArabic leaves 39, MacArmenian takes its place, and fin falls
                // from 106 to 105.
                EncodFich.erase(EncodFich.begin() + i);
                TampTab.removeAt(i);
                --fin;
                continue;
            }
            // Both names of the windows-1252 pair are kept: they read differently to users.
            const bool keepsDuplicates = ei.Code() == 0x500 && sameText(ei.InternetName(), QStringLiteral("windows-1252")) &&
                                         sameText(TampTab.at(i), QStringLiteral("WindowsANSI"));
            int j = i + 1;
            while (j <= fin) {
                // Erasing at j leaves ei valid: a vector erase only invalidates references from
                // the erased position on, and j is above i.
                const TextEncoding& ej = EncodFich[static_cast<size_t>(j)];
                // One match among code, internet name and display name is enough. An empty
                // internet name at j cannot match by that name, as ei's is not empty at this
                // point.
                const bool duplicate = ej.Code() == ei.Code() || sameText(ej.InternetName(), ei.InternetName()) ||
                                       sameText(TampTab.at(j), TampTab.at(i));
                // The exemption belongs to the entry at i, so WindowsANSI removes nothing after
                // it. WindowsLatin1 is later compared only with entries below itself, so both
                // stay.
                if (duplicate && !keepsDuplicates) {
                    EncodFich.erase(EncodFich.begin() + j);
                    TampTab.removeAt(j);
                    --fin;
                } else {
                    ++j;
                }
            }
            ++i;
        }
        // Checks the hand-kept counter against the real size of both lists before the rows are
        // read.
        if (fin != lastIndex(EncodFich) || fin != lastIndex(TampTab)) {
            MessageBox(QStringLiteral("Error ! Please contact the authors. CreerEncodPopup\nFin_iNbre = ") +
                       QString::number(fin) + QStringLiteral("\nEncodFich.LastIndex = ") +
                       QString::number(lastIndex(EncodFich)) + QStringLiteral("\nTampTab.LastIndex = ") +
                       QString::number(lastIndex(TampTab)));
            fin = std::min({fin, lastIndex(EncodFich), lastIndex(TampTab)});
        }
    } else {
        twoValueCheck();
    }
    if (!CePopUp) return;
    // Old rows go first so that a repeated call does not double them; adding in index order keeps
    // row k equal to EncodFich position k.
    CePopUp->RemoveAllRows();
    for (int k = 0; k <= fin; ++k) CePopUp->AddRow(TampTab.at(k));
}
