#pragma once

#include "framework/Picture.h"
#include "core/Sound.h"

#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

// The sounds, pictures and scripts the application ships, found under
// LocalizedStrings::ResourcesFolder() (sounds/<name>.wav, pictures/<name>.png).
//
// A sound is looked for once: every call returns the same object (a volume set on it holds for
// every later use), or nullptr for good when its file gave none. A picture is kept once it has
// loaded; while it cannot be opened it is looked for again at each call (nullptr meanwhile).
// Safe on any thread; sounds are played through Fncts::PlayT.

// The volume of every sound, those loaded already and those loaded later (sounds are loaded
// on first use).
void SetSoundsVolume(int volume);

std::shared_ptr<Sound> Beep3();
std::shared_ptr<Sound> Bip();
std::shared_ptr<Sound> Bop();
std::shared_ptr<Sound> Coup_de_freins();
std::shared_ptr<Sound> RadioBeep_t();
std::shared_ptr<Sound> FileCopied_t();
std::shared_ptr<Sound> Zoum();
std::shared_ptr<Sound> Whit();

std::shared_ptr<const Picture> PtitPointGris();
std::shared_ptr<const Picture> PtitPointVert();
std::shared_ptr<const Picture> PtitPointJaune();
std::shared_ptr<const Picture> Mode0img();
std::shared_ptr<const Picture> Mode1img();
std::shared_ptr<const Picture> Mode2img();
std::shared_ptr<const Picture> IconApp_128();
// Reads the main window's status pictures into the cache, one after the other while `goOn` says so.
void ReadStatusPictures(const std::function<bool()>& goOn);

// The file manager's copy of one item: arguments source native path, target folder native
// path, time-out in seconds as decimal text. Returns "Realise", "Err n° N" or a text beginning
// "Annule" (DeadlineCopy; also when the emergency stop is set). A wrong argument list raises
// RuntimeException.
QString CopyItemNo(const QVariantList& args);

// Places the target folder's icons like the source's: arguments source folder, target folder,
// toolbar choice ("LeaveIt", "False", "True"; without meaning here). A wrong argument list
// raises RuntimeException.
void SyncIcons(const QVariantList& args);

// Tests: forgets every sound and picture loaded or tried so far.
void ResetBundleResourcesForTests();
