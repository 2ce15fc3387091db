#pragma once

// The table of every visible text: name and French default, in one place.
//
// Each X(name, default) entry gives the accessor Localisation::name() and the
// lookup key "Localisation.name". The defaults are UTF-8 and must stay byte-exact:
// they begin with the mark "‡", "¿%" marks an insertion point, and "\r", "\n",
// "\t" are the line breaks and field separators the users of a text cut at.
// Included only by Localisation.h and Localisation.cpp.

// clang-format off
#define LOCALISATION_TEXTS(X) \
    /* Button captions */ \
    X(Btn_Sync, "‡Synchroniser") \
    X(Btn_ChoisirDoss, "‡Choisir dossier…") \
    X(Btn_Ok, "‡Ok") \
    X(Btn_ReglDef, "‡Réglages par défaut") \
    X(Btn_Fermer, "‡Fermer") \
    X(Btn_Cont, "‡Continuer") \
    X(Btn_Arreter, "‡Arrêter") \
    X(Btn_Remplacer, "‡Remplacer") \
    X(Btn_Recommencer, "‡Recommencer") \
    X(Btn_Supp, "‡Supprimer") \
    X(Btn_SiteWeb, "‡Site Web") \
    X(Btn_LireAbout, "‡Lire À propos") \
    X(Btn_EnregSs, "‡Enregistrer sous…") \
    X(Btn_Enreg, "‡Enregistrer") \
    X(Btn_Historic, "‡Historique") \
    X(Btn_Annuler, "‡Annuler") \
    X(Btn_FAQ, "‡FAQ") \
    X(Btn_BatchSync, "‡Synchro par lots") \
    X(Btn_Simu, "‡Simuler") \
    X(Btn_LogSync, "‡Synchro du journal") \
    X(Btn_Ajouter, "‡Ajouter") \
    X(Btn_J_Lu, "‡L") \
    X(Btn_J_Ma, "‡M") \
    X(Btn_J_Me, "‡M") \
    X(Btn_J_Je, "‡J") \
    X(Btn_J_Ve, "‡V") \
    X(Btn_J_Sa, "‡S") \
    X(Btn_J_Di, "‡D") \
    X(Btn_Quit, "‡Quitter") \
    X(Btn_Refresh, "‡Rafraîchir") \
    /* Menu captions */ \
    X(Menu_Fichier, "‡Fichier") \
    X(Menu_FichierChDossS, "‡Choisir dossier Source…") \
    X(Menu_FichierChDossC, "‡Choisir dossier Cible…") \
    X(Menu_Edit, "‡Édition") \
    X(Menu_EditCut, "‡Couper") \
    X(Menu_EditCopy, "‡Copier") \
    X(Menu_EditPaste, "‡Coller") \
    X(Menu_EditClear, "‡Effacer") \
    X(Menu_EditSelectAll, "‡Tout sélectionner") \
    X(Menu_Preferences, "‡Préférences…") \
    X(Menu_Window, "‡Fenêtre") \
    X(Menu_WinTteFenPplan, "‡Tout ramener au premier plan") \
    X(Menu_Close, "‡Fermer") \
    X(Menu_Aide, "‡Aide") \
    X(Menu_AideAide, "‡Aide Velutra") \
    X(Menu_AppleApropos, "‡À propos de Velutra") \
    X(Menu_AppleVMaJ, "‡Vérifier les mises à jour…") \
    X(VMaJ_Indispo_HT, "‡Cette version a été construite sans adresse de mise à jour : elle ne peut pas vérifier les mises à jour.") \
    /* Window titles */ \
    X(WinLog_Title, "‡Journal") \
    X(WinConfig_Title, "‡Nom de ces réglages") \
    X(WinRegl_Title, "‡Réglages supplémentaires") \
    X(WinPref_Title, "‡Préférences") \
    /* Messages */ \
    X(Txt_ErrActiverEff, "‡Vous n'avez pas activé l'effacement des éléments commençant par …") \
    X(Txt_Arret, "‡Non Terminé") \
    X(Txt_PasMemeDoss, "‡C'est deux fois le même dossier. Veuillez recommencer avec deux dossiers différents.") \
    X(Txt_NomExiste, "‡Un fichier nommé “¿%” existe déjà.") \
    X(Txt_Fin, "‡Terminé") \
    X(Txt_AdejaTextTrash, "‡Le fichier nommé “¿%” est déjà préfixé avec “¿%”.\rSupprimer préfixe ?") \
    X(Txt_DropQueDoss, "‡Vous ne pouvez glisser déposer qu'un dossier ici.") \
    X(Txt_Attente, "‡…") \
    X(Txt_PasUnDsAutre, "‡Vous ne pouvez pas sélectionner deux dossiers avec l'un inclus dans l'autre.") \
    X(Txt_SyncEnCours, "‡Vous ne pouvez pas quitter car une synchronisation est en cours, souhaitez-vous l'arrêter ?") \
    X(Txt_SelectDossSauv, "‡Enregistrer le journal") \
    X(Txt_Select2Doss, "‡Vous devez d'abord sélectionner deux dossiers.") \
    X(Txt_LastConfig, "‡Derniers réglages") \
    X(Txt_ReglageExiste, "‡Des réglages nommés “¿%” existent déjà.") \
    X(Txt_SuppReglage, "‡Êtes vous sûr de vouloir supprimer les réglages “¿%” ?") \
    X(Txt_AideNonDispo, "‡L'aide n'est pas disponible pour ¿%.\nVeuillez lire “¿%”.\n \nCette version a été compilée pour ¿% avec ¿% le ¿%.") \
    X(Txt_Bits, "‡¿% bits") \
    X(Txt_LigneCompil, "‡Velutra v.¿% compilé pour ¿% avec ¿% le ¿%") \
    X(Txt_ChoisirUnDoss, "‡Choisir un dossier") \
    X(Txt_Ver_a_jour, "‡Cette version est à jour.") \
    X(Txt_Ver_MaJ_impo, "‡Impossible de vérifier les mises à jour pour le moment, veuillez vérifier votre connexion internet ou réessayer plus tard.") \
    X(Txt_Ver_Nouv, "‡Une nouvelle mise à jour est disponible.") \
    X(Txt_Attention, "‡*** Attention ! ***") \
    X(Txt_LogCopierCib, "‡copier vers la Cible") \
    X(Txt_LogCopierSrc, "‡copier vers la Source") \
    X(Txt_LogRemplCib, "‡remplacer dans la Cible") \
    X(Txt_LogRemplSrc, "‡remplacer dans la Source") \
    X(Txt_LogEffCib, "‡effacer de la Cible") \
    X(Txt_LogEffSrc, "‡effacer de la Source") \
    X(Txt_LogRenom, "‡renommer dans la Cible selon la casse de la Source") \
    X(Txt_LogFait, "‡Fait : ¿%.") \
    X(Txt_LogAFaire, "‡Simulation, pas encore fait : ¿%. Cochez la ligne puis cliquez « Synchro du journal ».") \
    X(Txt_LogEchec, "‡Échec : ¿%. Vérifiez le disque, son espace libre et les autorisations, puis synchronisez à nouveau.") \
    X(Txt_LogEchecLecture, "‡Échec : ¿%. L'élément à copier ne peut pas être lu : vérifiez ses autorisations, puis synchronisez à nouveau.") \
    X(Txt_LogEchecEcriture, "‡Échec : ¿%. Le dossier de destination n'autorise pas l'écriture : vérifiez ses autorisations et que son disque n'est pas en lecture seule, puis synchronisez à nouveau.") \
    X(Txt_LogEchecPlein, "‡Échec : ¿%. Le disque de destination est plein : libérez de la place, puis synchronisez à nouveau.") \
    X(Txt_LogModifie, "‡Non fait : ¿%. L'élément a changé depuis la simulation : simulez à nouveau, puis synchronisez.") \
    X(Txt_LogPlusRecent, "‡Non remplacé : la Cible est plus récente que la Source. Cochez « Remplacer plus récent » pour la remplacer quand même.") \
    X(Txt_LogConflit, "‡Rien d'effacé : un nom avec le préfixe d'effacement et le même nom sans lui existent tous les deux. N'en gardez qu'un.") \
    X(Txt_LogCacheCib, "‡Laissé tel quel : la Cible contient un élément de ce nom qui n'a pas été comparé (invisible ou ignoré). Renommez ou retirez l'un des deux.") \
    X(Txt_LogCacheSrc, "‡Laissé tel quel : la Source contient un élément de ce nom qui n'a pas été comparé (invisible ou ignoré). Renommez ou retirez l'un des deux.") \
    X(Txt_LogDateIllisible, "‡Non comparé : une date de modification n'a pas pu être lue (¿%). Synchronisez à nouveau.") \
    X(Txt_LogDateFutur, "‡Non comparé : la date de modification de l'élément de la ¿% (¿%) est dans le futur. Vérifiez l'horloge de l'appareil ou de l'ordinateur qui l'a écrit, puis corrigez la date de l'élément.") \
    X(Txt_LogDateNonGardee, "‡Laissé tel quel : la date de modification de l'élément de la ¿% (¿%) ne peut pas être gardée de l'autre côté, et les dates ne disent pas quel côté a changé. Donnez à l'élément modifié une date actuelle (enregistrez-le à nouveau), puis synchronisez à nouveau.") \
    X(Txt_LogLienFichier, "‡Non comparé : l'un des deux est un lien, l'autre non. Retirez l'un des deux.") \
    X(Txt_LogDossIllisible, "‡Non synchronisé : ce dossier n'a pas pu être lu. Vérifiez ses autorisations, puis synchronisez à nouveau.") \
    X(Txt_LogSrcAbsente, "‡Dossier Source introuvable : ¿%. Branchez son disque ou choisissez à nouveau le dossier.") \
    X(Txt_LogCibAbsente, "‡Dossier Cible introuvable : ¿%. Branchez son disque ou choisissez à nouveau le dossier.") \
    X(Txt_LogSrcDisqueAbsent, "‡Dossier Source introuvable : ¿%. Branchez le disque “¿%” ou choisissez à nouveau le dossier.") \
    X(Txt_LogCibDisqueAbsent, "‡Dossier Cible introuvable : ¿%. Branchez le disque “¿%” ou choisissez à nouveau le dossier.") \
    X(Txt_LogPaireInvalide, "‡Non synchronisé : ces deux dossiers ne peuvent pas être synchronisés ensemble (absents, le même dossier, l'un dans l'autre ou une corbeille). Choisissez à nouveau les dossiers.") \
    X(Txt_LogInattendu, "‡Interrompu : une erreur inattendue a arrêté le travail ici. Synchronisez à nouveau.") \
    X(Txt_LogTropProfond, "‡Arrêté : l'arborescence des dossiers est plus profonde que la limite. Synchronisez un dossier situé plus bas.") \
    X(Txt_LogDroitsNonGardes, "‡Autorisations non conservées : ce volume ne peut pas garder les autorisations des éléments copiés (listes d'accès comprises). Les copies sont complètes, rien d'autre n'a échoué.") \
    X(Txt_LogSyncFaites, "‡Synchro du journal : ¿% lignes faites") \
    X(Txt_LogSyncFaite, "‡Synchro du journal : ¿% ligne faite") \
    X(Txt_PasGestFich, "‡Aucun gestionnaire de fichiers n'a répondu.") \
    X(Txt_PasGestFich_Expl, "‡Velutra n'a pas pu afficher cet élément dans un gestionnaire de fichiers : ¿%") \
    X(Menu_AffGestFich, "‡Afficher dans le gestionnaire de fichiers") \
    X(Txt_CarAccept, "‡Vous ne pouvez entrer que ¿% caractères au maximum, et seulement les caractères suivants : ") \
    X(Txt_NomHistRefuse, "‡Ce nom ne convient pas au dossier d'historique.") \
    X(Txt_NomHistCar, "‡Le caractère « ¿% » n'y est pas accepté.") \
    X(Txt_NomHistLongueur, "‡Il doit compter de 1 à ¿% caractères.") \
    X(Txt_DefDossTrash_impo, "‡Impossible de définir le dossier corbeille de ¿%.") \
    X(Txt_VolMemeNom, "‡Plusieurs volumes ont le même nom, il est préférable de l'éviter afin de ne pas risquer de les intervertir.") \
    X(Txt_DisqueAbsent, "‡Le disque “¿%” n'est pas connecté.") \
    X(Txt_DisqueMuet, "‡Le disque “¿%” ne répond pas.") \
    X(Txt_DisqueAttendu, "‡En attente du disque “¿%”…") \
    X(Txt_DisqueOccupe, "‡Arrêté pendant que le disque “¿%” était occupé.") \
    X(Txt_DisqueParti, "‡Le disque “¿%” a été déconnecté pendant la synchronisation : rebranchez-le, puis synchronisez à nouveau.") \
    X(Txt_DossierRecouvert, "‡Un dossier de cette ligne se trouve maintenant sur un autre disque : quelque chose a été monté dessus pendant la synchronisation. Rien n'y a été lu ni écrit, et la synchronisation s'est arrêtée : synchronisez à nouveau une fois ce montage retiré.") \
    X(Txt_PasDossTrash, "‡Vous ne pouvez pas synchroniser le dossier corbeille de ¿%.") \
    X(Txt_SelectQueDoss, "‡Vous pouvez seulement sélectionner un dossier.") \
    /* The folder and save dialogs */ \
    X(Dlg_Choisir, "‡Choisir") \
    X(Dlg_Enregistrer, "‡Enregistrer") \
    X(Dlg_Annuler, "‡Annuler") \
    X(Dlg_Haut, "‡Remonter") \
    X(Dlg_Retour, "‡Retour") \
    X(Dlg_NouvDoss, "‡Nouveau dossier") \
    X(Dlg_NomNouvDoss, "‡Nom du nouveau dossier :") \
    X(Dlg_ColNom, "‡Nom") \
    X(Dlg_ColTaille, "‡Taille") \
    X(Dlg_ColModif, "‡Modifié") \
    X(Dlg_ChampDoss, "‡Dossier :") \
    X(Dlg_ChampNom, "‡Nom :") \
    X(Dlg_Emplacements, "‡Emplacements") \
    X(Dlg_Disques, "‡Disques") \
    X(Dlg_Recents, "‡Récents") \
    X(Dlg_DossPerso, "‡Dossier personnel") \
    X(Dlg_Introuvable, "‡« ¿% » est introuvable.") \
    X(Dlg_Remplacer, "‡Remplacer") \
    X(Dlg_RemplacerQuestion, "‡« ¿% » existe déjà. Voulez-vous le remplacer ?") \
    X(Dlg_Illisible, "‡Ce dossier ne peut pas être lu : ¿%") \
    X(Dlg_PasCree, "‡Le dossier n'a pas pu être créé : ¿%") \
    X(Dlg_ErrIntrouvable, "‡il n'existe pas") \
    X(Dlg_ErrRefuse, "‡l'accès est refusé") \
    X(Dlg_ErrPasDoss, "‡un élément du chemin n'est pas un dossier") \
    X(Dlg_ErrLectureSeule, "‡le disque est en lecture seule") \
    X(Dlg_ErrPlein, "‡le disque est plein") \
    X(Dlg_ErrES, "‡le disque a rendu une erreur de lecture ou d'écriture") \
    X(Dlg_ErrAutre, "‡erreur n° ¿%") \
    X(Dlg_NomInvalide, "‡« ¿% » ne peut pas être le nom d'un dossier.") \
    X(Dlg_PasUnDossier, "‡« ¿% » n'est pas un dossier.") \
    X(Dlg_UnOctet, "‡1 octet") \
    X(Txt_AjouTextTrash, "‡Ajouter le préfixe “¿%” au fichier nommé “¿%” ?") \
    X(Txt_PasAlertTextTrash, "‡Maintenir pressée la touche Alt pour éviter l'alerte.") \
    X(Txt_Rempl_Imposs, "‡Remplacement impossible !") \
    X(Txt_DeplacementAcheve, "‡Un déplacement d'éléments interrompu ici a été achevé : chaque élément est à sa place.") \
    X(Txt_DeplacementEnAttente, "‡Un déplacement d'éléments a été interrompu ici : une synchronisation réelle l'achèvera. Rien n'a été modifié.") \
    X(Txt_DeplacementImposs, "‡Un déplacement d'éléments interrompu ici n'a pas pu être achevé : ses éléments restent où ils sont.") \
    X(Txt_DeplacementIllisible, "‡Un enregistrement de déplacement trouvé ici est endommagé ou n'a pas été écrit par ce programme : il a été supprimé sans être suivi. Rien n'a été déplacé ; un élément qu'il retenait est montré de nouveau, sur une ligne à lui.") \
    X(Txt_DeplacementASupprimer, "‡Un enregistrement de déplacement trouvé ici est endommagé ou n'a pas été écrit par ce programme : une synchronisation réelle le supprimera sans le suivre. Rien n'a été modifié.") \
    X(Txt_DeplacementAilleurs, "‡Un déplacement commencé sur un autre ordinateur attend ici : les éléments qu'il concerne sont laissés tels quels. Achevez-le sur l'ordinateur où il a commencé, ou à la main.") \
    X(Txt_DeplacementAutreCompte, "‡Un déplacement commencé par un autre compte attend ici : les éléments qu'il concerne sont laissés tels quels. La prochaine synchronisation de ce compte l'achèvera.") \
    X(Txt_NomRetenuAilleurs, "‡Laissé tel quel : un déplacement inachevé, commencé sur un autre ordinateur, retient ce nom. Rien n'a été copié ni effacé sous ce nom. Achevez le déplacement sur l'ordinateur où il a commencé, ou à la main.") \
    X(Txt_ElementRendu, "‡Cet élément était retenu par un déplacement interrompu qu'aucun enregistrement utilisable n'explique : il porte de nouveau un nom visible, choisi par ce programme. Vérifiez-le, puis donnez-lui le nom voulu d'un seul côté.") \
    X(Txt_ElementNonRendu, "‡Cet élément est retenu par un déplacement interrompu qu'aucun enregistrement utilisable n'explique, et n'a pas pu reprendre un nom visible. Vérifiez les autorisations de son dossier, puis synchronisez à nouveau.") \
    X(Txt_ElementRenduEnAttente, "‡Cet élément est retenu par un déplacement interrompu qu'aucun enregistrement utilisable n'explique : une synchronisation réelle lui rendra un nom visible. Rien n'a été modifié.") \
    X(Txt_CleNonGardee, "‡La clé qui authentifie les enregistrements de déplacement ne peut pas être gardée dans “¿%” : un déplacement interrompu ne pourra pas être achevé à un lancement suivant, ses éléments y seront seulement montrés.") \
    X(Txt_LogNomReserve, "‡Laissé tel quel : cet élément porte un nom que ce programme réserve à ses propres éléments (copies temporaires, enregistrements de déplacement), sans être l'un des siens. Il n'a été ni copié ni effacé. S'il est à vous, renommez-le.") \
    X(Txt_EnregJournal_Imposs, "‡Le journal n'a pas pu être enregistré.") \
    X(Txt_CheminRaison, "‡“¿%” : ¿%") \
    X(Txt_EncodPertes, "‡Journal enregistré. ¿% lignes contenaient des caractères que cet encodage ne connaît pas : ils sont remplacés par “?”. Choisissez UTF-8 pour les garder tous.") \
    X(Txt_EncodPerte, "‡Journal enregistré. ¿% ligne contenait des caractères que cet encodage ne connaît pas : ils sont remplacés par “?”. Choisissez UTF-8 pour les garder tous.") \
    X(Txt_ErrSurDoss, "‡Erreur avec le dossier : “¿%”") \
    X(Txt_DossXXX, "‡Dossier “¿%”") \
    X(Txt_DefDossTrash_impB, "‡D'autres choix vous seront proposés lors du lancement de la synchronisation.") \
    X(Txt_CertainsDropPasTraites, "‡Certains fichiers n'ont pas été traités car non conformes.") \
    X(Txt_PasVolume, "‡Vous ne pouvez pas sélectionner un volume.") \
    X(Txt_PrefsIllisible, "‡Le fichier de préférences “¿%” ne peut pas être lu : ¿%.\nIl est laissé tel quel et les réglages de cette session ne seront pas enregistrés en quittant. Réparez, déplacez ou supprimez ce fichier, puis relancez Velutra.") \
    X(Txt_PrefsNonEnreg, "‡Le fichier de préférences “¿%” n'a pas pu être lu au lancement : il est laissé tel quel et les réglages de cette session ne sont pas enregistrés.") \
    X(Txt_PrefsEcritImposs, "‡Les réglages n'ont pas pu être enregistrés dans “¿%”. Vérifiez les autorisations de son dossier et l'espace libre de son disque.") \
    X(Txt_PrefsNonRempl, "‡Le fichier de préférences “¿%” n'est pas remplacé : ¿%. Les réglages de cette session ne sont pas enregistrés.") \
    X(Txt_PrefsAbime, "‡Le fichier de préférences est abîmé : certains réglages ou configurations n'ont pas été lus. Il a été conservé sous le nom “¿%”.") \
    X(Txt_PrefsAbimeSansCopie, "‡Le fichier de préférences est abîmé et n'a pas pu être copié : certains réglages ou configurations n'ont pas été lus.") \
    X(Txt_PrefsLien, "‡c'est un lien symbolique") \
    X(Txt_PrefsLienMort, "‡c'est un lien symbolique vers “¿%”, qui n'existe pas") \
    X(Txt_PrefsLienDoss, "‡c'est un lien symbolique vers un dossier") \
    X(Txt_PrefsLienAutre, "‡c'est un lien symbolique vers un élément qui n'est pas un fichier ordinaire") \
    X(Txt_PrefsLienProprio, "‡c'est un lien symbolique vers un fichier qui appartient à un autre utilisateur") \
    X(Txt_PrefsDoss, "‡c'est un dossier") \
    X(Txt_PrefsPasFichier, "‡ce n'est pas un fichier ordinaire") \
    X(Txt_PrefsTropGros, "‡il dépasse 16 Mio") \
    X(Txt_DisquePasDossier, "‡Le disque “¿%” n'a pas de dossier “¿%”.") \
    X(Txt_DisqueLien, "‡Sur le disque “¿%”, “¿%” est maintenant un lien et non plus le dossier choisi.") \
    X(Txt_DisqueAutre, "‡Le disque “¿%” branché n'est pas celui avec lequel ce dossier a été synchronisé.") \
    X(Txt_DisquesHomonymes, "‡Plusieurs disques “¿%” branchés contiennent ce dossier : Velutra ne choisit pas entre eux.") \
    X(Txt_DisquesHomonymesOui, "‡Synchroniser avec celui-ci ?") \
    X(Txt_DisqueHomonymeSeul, "‡Le disque où ce dossier se trouvait est parti ; un autre disque “¿%”, déjà branché à côté de lui, contient ce dossier : Velutra ne le prend pas à sa place.") \
    X(Txt_DossiersHomonymes, "‡Trouvé dans : ¿%.") \
    X(Txt_DisquesHomonymesLequel, "‡Synchroniser avec lequel ? Chaque bouton nomme son dossier.") \
    X(Txt_DisqueHomonymeSuivant, "‡Un autre…") \
    X(Txt_DisqueAutreOui, "‡Synchroniser tout de même avec ce disque ? Il sera ensuite reconnu comme l'un des disques de ce dossier.") \
    X(Txt_DossierAbsent, "‡Le dossier “¿%” n'existe pas.") \
    X(Txt_DossierLien, "‡“¿%” est maintenant un lien et non plus le dossier choisi.") \
    X(Txt_DossierAutreDisque, "‡Le dossier “¿%” est sur un autre disque que celui avec lequel il a été synchronisé.") \
    X(Txt_DisquesIllisible, "‡Le fichier “¿%”, où Velutra garde les disques avec lesquels chaque dossier a été synchronisé, ne peut pas être lu comme le sien (un lien, un dossier, un fichier de 1 Mio ou plus, ou illisible). Tant qu'il en est ainsi, tout disque autre que celui de l'ordinateur est tenu pour un autre que ceux d'un dossier : Synchroniser demande avant de s'en servir, et le batch ne le synchronise pas.") \
    X(Txt_VerrouDisques, "‡Velutra ne peut pas se servir de “¿%” : tant qu'il ne le peut pas, les disques qu'il apprend être ceux d'un dossier sont oubliés quand il quitte. Si un lien ou un dossier se trouve à cet endroit, supprimez-le.") \
    /* Labels, check boxes, radio-group and popup rows, texts of special form */ \
    X(ChBoxSimu, "‡Simulation") \
    X(GrBoxSource, "‡Source") \
    X(GrBoxCible, "‡Cible") \
    X(SyncMode, "‡Mode de Synchronisation") \
    X(RdButtSyncMode0, "‡Réciproque") \
    X(RdButtSyncMode1, "‡Source complète Cible") \
    X(RdButtSyncMode2, "‡Source remplace Cible") \
    X(ChBoxTrash, "‡Effacer éléments commençant par :") \
    X(ChBoxSyncIc, "‡Synchroniser les icônes") \
    X(ChBoxRemplRecent, "‡Remplacer plus récent") \
    X(ChBoxGererDate, "‡Gérer dates") \
    X(ChBoxLierNav, "‡Lier la navigation dans les dossiers") \
    X(ChBoxIgnorElt, "‡Noms ou extensions à ignorer :") \
    X(ChBoxPremNiv, "‡/") \
    X(ChBoxPasIgnor, "‡Noms des éléments spéciaux à gérer :") \
    X(ChBoxMngInv, "‡.") \
    X(RdButtAmovTrash2, "‡Effacer directement les éléments") \
    X(RdButtAmovTrash0, "‡Ce dossier :") \
    X(RdButtAmovTrash1, "‡Corbeille utilisateur") \
    X(RdButtAmovTrash3, "‡Corbeille disque (défaut)") \
    X(StaticTextCasDiskAmov, "‡Pour les disques amovibles, utiliser :") \
    X(PopupMenuDelTrash, "‡Déplacer les éléments dans ce dossier\nDéplacer les éléments dans la corbeille\nEffacer directement les éléments") \
    X(PopupFontSysteme, "‡Police système") \
    X(TypeTexte, "‡Texte") \
    X(StTextFontListBox, "‡Zone liste :") \
    X(StaticTextTimeOutCopy, "‡Limite de temps d'une copie en secondes :") \
    X(StText_VolSfx, "‡Effets sonores :") \
    X(ChBoxAutoUpdt, "‡Vérifier automatiquement les mises à jour") \
    X(ChBoxCoulListLog, "‡Colorier les symboles dans le journal") \
    X(ChBoxRelPathLog, "‡Utiliser des chemins relatifs dans le journal") \
    X(ChBoxOuvLogLch, "‡Ouvrir la fenêtre journal au lancement") \
    X(ChBoxOuvLogApS, "‡Ouvrir la fenêtre journal après une synchronisation") \
    X(ChBoxAlertReglDef, "‡Alerte si réglages supplémentaires non par défaut") \
    X(ChBoxAffHlpTg, "‡Afficher les infobulles") \
    X(ChBoxSfCopiDel, "‡Son quand fichier copié ou effacé") \
    X(ChBoxExtAliasLnk, "‡Traiter les fichiers “.lnk” comme des liens symboliques") \
    X(ChBoxHighCpu, "‡Mode haute énergie") \
    X(RdButtUseKorvel, "‡Utiliser la copie de Velutra") \
    X(RdButtUseShell, "‡Utiliser cp -a pour copier") \
    X(RdButtUseFinder, "‡Utiliser la copie avec limite de temps") \
    X(StaticTextMargeTps, "‡Deux dates sont considérées comme identiques si leur différence est inférieure à … secondes :") \
    X(StaticTextDecHor, "‡Décalage horaire fichiers Cibles :") \
    X(StaticTextDossPackExt, "‡Traiter ces dossiers comme des fichiers :") \
    X(ChBoxDossExt, "‡Avec extension") \
    X(ChBoxDossPack, "‡Dossiers groupés") \
    X(ChBoxRenomCass, "‡Renommer si casse différente") \
    X(ChBoxDittoNoRsrc, "‡Sans xattr") \
    X(ChBoxBatchTtes, "‡Lancer toutes les") \
    X(StaticTextMn, "‡mn") \
    X(StaticTextSec, "‡sec") \
    X(ListLog_TitreCol, "‡✓\tNo\t•\tExt\tSource\t⟨―⟩\tCible\t7") \
    X(EditFieldPath_Note, "‡Clic droit sur un chemin de la liste pour le copier dans le presse-papiers (+ Alt pour le chemin shell) et l'afficher dans le gestionnaire de fichiers par son menu (ou Alt clic)") \
    X(DefNomFichLog, "‡Journal Sync.txt") \
    X(StText_AttFinCopy, "‡Arrêt en cours ….\nLa synchronisation s'arrêtera dès que la copie courante sera terminée.") \
    X(Infos_Texte, \
      "‡Ce programme synchronise deux dossiers. Les fichiers les plus anciens seront remplacés par les plus récents, dans certains cas, des fichiers seront effacés.\n" \
      " \n" \
      "Utilisez les infobulles pour vous familiariser avec les options.\n" \
      " \n" \
      "Soyez sûrs de ce que vous faites quand vous lancez une synchronisation. Dans le doute, faites une Simulation, aucun fichier ne sera ni remplacé ni effacé, seules les icônes seront placées si l'option a été choisie. Les liens symboliques seront copiés en tant que liens : si un lien pointe vers un dossier, le contenu de ce dossier ne sera pas synchronisé. Les éléments invisibles (dont le nom commence par un “.”) ne seront pas traités.\n" \
      " \n" \
      " \n" \
      "Cordialement,\n" \
      "L'équipe Velutra.\n" \
      " \n" \
      "Toutes les suggestions sont les bienvenues.\n" \
      "Si vous remarquez des dysfonctionnements, merci de nous le faire savoir. \n" \
      " \n" \
      "Ce programme crée un dossier nommé “fr.Parvane.Velutra Datas” dans le dossier des données de l'utilisateur (“~/.local/share”).\n" \
      "Les auteurs déclinent toute responsabilité quant à l'utilisation de ce logiciel et à toute perte de données.\n" \
      " \n" \
      " \n" \
      "Un grand merci aux personnes suivantes pour les tests et les localisations.\n" \
      "Localisation Anglaise : l'équipe Velutra\n" \
      "Localisation Espagnole : à venir\n" \
      "Localisation Allemande : à venir\n" \
      "Localisation Italienne : à venir\n" \
      "Localisation Néerlandaise : à venir\n" \
      "Localisation Portugaise Brésilienne : à venir\n" \
      "Localisation Polonaise : à venir") \
    X(Infos_StTextCopRight, "‡. Tous droits réservés.") \
    /* Help tags */ \
    X(GrBox_HT, "‡Glisser déposer un dossier ici (Maj clic sur le bouton pour révéler ce dossier dans le gestionnaire de fichiers, Maj et Ctrl clic pour révéler le dossier utilisé pour la corbeille)") \
    X(Synchro_HT, "‡Démarre ou Arrête la Synchronisation (touche Échap ou Ctrl+.)") \
    X(SyncMode_HT, "‡ • Les dossiers Source et Cible se complètent réciproquement, si un fichier est présent dans les deux dossiers, le plus récent remplacera le plus ancien\n • Le dossier Source complète le dossier Cible, les fichiers du dossier Source non présents dans le dossier Cible seront copiés, les anciens fichiers du dossier Cible seront remplacés par ceux du dossier Source\n • Le dossier Source remplace le dossier Cible, les fichiers du dossier Source non présents dans le dossier Cible seront copiés, les anciens fichiers du dossier Cible seront remplacés par ceux du dossier Source, les fichiers du dossier Cible non présents dans le dossier Source seront effacés") \
    X(Simul_HT, "‡Aucun élément ne sera copié ou effacé, toutefois les icônes seront placées si l'option a été choisie") \
    X(SyncIc_HT, "‡Les icônes (position) du dossier Cible seront placées comme celles du dossier Source (même si en mode Simulation)") \
    X(PopupBarreOutils_HT, "‡Barre d'outils fenêtre:\rLaisser\rMasquer\rAfficher") \
    X(RemplRecent_HT, "‡Si un fichier est plus récent dans le dossier Cible que dans le dossier Source il sera tout de même remplacé") \
    X(GererDate_HT, "‡Si des fichiers ont des dates de modification différentes, le plus récent remplacera le plus ancien. Si cette option n'est pas cochée, seuls les fichiers non présents dans l'autre dossier seront copiés") \
    X(TrashIfBegin_HT, "‡Les éléments préfixés avec ce texte seront effacés, leurs homologues du deuxième dossier également (même s'ils ne sont pas préfixés avec ce texte),\rlâchez des éléments ici ou sur l'icône de l'application pour les préfixer automatiquement") \
    X(ChBoxEffDirectElts_HT, "‡Supplante les réglages des préférences") \
    X(IgnorElt_HT, "‡Lâcher des éléments ici pour les ajouter automatiquement (séparés par “:”), Alt pour ajouter l'extension") \
    X(PremNiv_HT, "‡Ignorer ces éléments dans le premier dossier uniquement, les éléments portant ces noms contenus dans les sous dossiers seront traités. Ceci n'a aucun effet sur les extensions, les extensions seront ignorées dans tous les sous dossiers") \
    X(PasIgnor_HT, "‡Tous les éléments invisibles sont ignorés (commençant par un point “.” ou non), mais tous les éléments spéciaux entrés ci-dessous seront gérés (séparez les par par “:”)") \
    X(MngInv_HT, "‡Gérer les éléments invisibles (dont le nom commence par un “.”)") \
    X(InvDoss_HT, "‡Inverse les dossiers Source et Cible") \
    X(AddConfig_HT, "‡Sauvegarder les réglages actuels") \
    X(DelConfig_HT, "‡Effacer ces réglages du menu des réglages") \
    X(PtitRond_HT, "‡Indique si les noms des dossiers Source et Cible sont identiques") \
    X(Btn_AffLog_HT, "‡Afficher/Masquer journal") \
    X(Btn_AffRegl_HT, "‡Réglages supplémentaires. Attention, soyez sûr de ce que vous faîtes !") \
    X(ChBoxDossExt_HT, "‡Attention aux dossiers dont le nom contient un point “.”") \
    X(ChBoxRenomCass_HT, "‡Ce sera effectué même si en mode simulation") \
    X(ChBoxDittoNoRsrc_HT, "‡Copie sans les attributs étendus (xattr) ; seulement pour “Utiliser cp -a pour copier”. Cocher cette case peut être utile en cas de problème avec des volumes réseau (NAS ou ordinateur Windows)") \
    X(SyncBatch_HT, "‡Synchronise tous les réglages cochés") \
    X(ChBoxBatchT_HT, "‡Cette fenêtre doit rester ouverte : les réglages cochés s’exécuteront au lancement de Velutra puis toutes les … minutes") \
    X(ChBoxBatchP_HT, "‡Cette fenêtre doit rester ouverte : les réglages cochés s’exécuteront les jours et heures définis") \
    X(Btn_Check_HT, "‡Cocher toutes les lignes sélectionnées (Alt clic pour tout décocher), s'applique à toute la liste si aucune ligne n'est sélectionnée (presser Maj)") \
    X(TextAreaLog_HT, "‡(Ctrl et Alt clic pour remettre les largeurs de colonnes par défaut)") \
    X(TextAreaLog_Comptes_HT, "‡Problèmes rencontrés (¿% erreurs, ¿% Cibles plus récentes que leur Source) / lignes du journal / éléments examinés") \
    X(Txt_VoirFAQ_HT, "‡Voir FAQ") \
    X(ChBoxOuvLogLch_HT, "‡Si elle était ouverte en quittant") \
    X(ChBoxSfCopiDel_HT, "‡Avec toutes les méthodes de copie") \
    X(ChBoxHighCpu_HT, "‡Empêcher la mise en veille de l'ordinateur pendant une synchronisation (sauf en mode économie d'énergie)") \
    X(ChBoxExtAliasLnk_HT, "‡Les dates de modification ne seront pas prises en compte (même si “Gérer dates” est coché)") \
    X(Infos_StTextVersion, "‡\n(Ctrl ou Alt clic pour copier dans le presse-papiers)") \
    /* Lines of the log-symbol legend, in legend order */ \
    X(SymbOpOui_HT, "‡: Opération réalisée") \
    X(SymbOpNon_HT, "‡: Opération non réalisée") \
    X(SymbOpErrDiv_HT, "‡: Erreur pendant l'opération (disque plein, fichier verrouillé ou invisible, problème d'autorisation, etc.)") \
    X(SymbEff_HT, "‡: Élément effacé") \
    X(SymbCopy_HT, "‡: Élément copié (n'existait pas dans l'autre dossier)") \
    X(SymbRempl_HT, "‡: Fichier copié avec remplacement (existait dans l'autre dossier)") \
    X(SymbAncien_HT, "‡: Fichier Source plus ancien que fichier Cible (en mode non Réciproque)") \
    X(SymbRename_HT, "‡: Élément renommé (casse différente)") \
    /* end of table */
// clang-format on
