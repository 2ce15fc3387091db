#pragma once

#include <QString>

// Rules about item names that stand in for the desktop's own notions:
// packages, invisible items and the keys names are compared by.
namespace NameRules {

// A folder name whose extension marks a bundle the desktop shows as one item.
// The list is fixed (see NameRules.cpp); the test ignores case.
bool IsPackageName(const QString& name);

// A real folder (not a link) whose name passes IsPackageName.
bool IsPackage(const QString& path);

// Invisible items are those whose name begins with ".".
bool IsInvisible(const QString& name);

// The extension with its dot (".txt"), or "" when the name has none or is only a
// dot and an extension (".htaccess"). Folders have one only when they are packages.
QString Extension(const QString& name, bool isFolder);

// Comparison keys. The on-disk name is never replaced by them; escaped raw bytes
// (lone surrogates from FromNative) pass through unchanged.
QString NameKey(const QString& name);          // NFC
QString NameKeyCaseless(const QString& name);  // NFC, then case-folded
// NameKeyCaseless of a name from its NameKey, without normalising again.
QString CaselessOfKey(const QString& key);

}  // namespace NameRules
