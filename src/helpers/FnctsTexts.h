#pragma once

#include "core/TextEncoding.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// Text helpers of module Fncts: message pieces, name normalisation and display form,
// cleaning of damaged texts, Boolean texts, the clipboard, the build description,
// typed-text purge and menu captions.
namespace Fncts {

// The marker callers pass for "the usual form" (canonical composition, NFC).
constexpr std::uint32_t kNrmDefaultForm = 0xFFFFFF80u;  // -128 seen as unsigned
// Forms as the system numbers them.
constexpr std::uint32_t kNrmFormD = 0;
constexpr std::uint32_t kNrmFormKD = 1;
constexpr std::uint32_t kNrmFormC = 2;
constexpr std::uint32_t kNrmFormKC = 3;

// Piece n (from 1) of a message split at its insertion markers "¿%". A piece that does
// not exist shows the consistency box and gives "". The empty message is one empty piece.
QString FracTexte(const QString& message, int n);

// The text in the given normalisation form, for comparing names; escaped raw bytes of
// names (lone surrogates) pass unchanged. Never applied to the name an item is acted on.
QString NrmStgEnc(const QString& text, std::uint32_t form = kNrmDefaultForm);

// Display form of a name (":" shown as "/"), optionally normalised; the reverse turns
// every "/" back into ":".
QString Naff(const QString& name, bool toDisplay, bool normalise);

// The text without the bytes that are not valid in the encoding: only the bytes of
// broken sequences go, every valid character beside them stays. "" (after three beeps)
// when the result is still not valid, "" at once for no bytes.
QString NettoiBadEncod(const QByteArray& bytes, const TextEncoding& encoding);
// The same for a text already decoded losslessly (FromNative): the escaped invalid
// bytes (lone surrogates U+DC80..U+DCFF) and any other lone surrogate are dropped.
QString NettoiBadEncod(const QString& text);

// "True"/"False" (style 0), "1"/"0" (1), "Y"/"N" (2), "" for any other style.
QString MyCstr(bool value, int style);

// Replaces the clipboard's content with the text. Main thread.
void PressPapTxt(const QString& text);

// The build description: platform, a space, `bits` (the word size in the interface's words:
// "64 bits", "64-bit"), the separator, the tool chain.
QString TypeCompil(const QString& separator, const QString& bits);

// A typed text cleaned: control characters (but TAB, LF, CR) and the forbidden ones
// removed, lines joined when asked, runs of one separator character collapsed,
// separators trimmed from both ends when asked, cut to maxLength characters when > 0.
QString PurgeTexte(const QString& text, int maxLength, const QString& forbidden, const QString& separators,
                   bool trimSeparators, bool joinLines);

// Caption to a popup row or label ("&" doubled) and back. Kinds 0, 1 and 3 undo the
// doubling, kind 2 gives its text back as it is; another kind shows the consistency box.
QString MenuLabEt(const QString& text, bool toControl, int kind);

}  // namespace Fncts
