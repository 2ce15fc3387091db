#pragma once

#include <QString>
#include <vector>

// One entry of a list box's column-width text ("22", "*", "2*", "25%").
struct ListBoxColumnWidth {
    enum class Kind { Pixels, Percent, Share };
    Kind kind = Kind::Share;
    double value = 1;  // pixels, percent of the total, or share weight

    bool operator==(const ListBoxColumnWidth&) const = default;
};

// One entry per column; missing or unreadable entries share the rest like "*", extra entries are dropped.
std::vector<ListBoxColumnWidth> ParseListBoxColumnWidths(const QString& text, int columnCount);
QString FormatListBoxColumnWidths(const std::vector<ListBoxColumnWidth>& entries);

// Pixel widths for a total width: fixed and percentage entries first, the rest shared by weight, then each width
// held between its column's minimum and maximum (a maximum below 0 means none).
std::vector<int> LayoutListBoxColumnWidths(const std::vector<ListBoxColumnWidth>& entries, int totalWidth,
                                           const std::vector<int>& minimum, const std::vector<int>& maximum);
