// The favourites and recent-stops screens: a saved favourite or a recent stop chosen as the wizard's
// stop (the destination, or the place the running wizard asks for), and the keeping of the favourites
// (rename, mark as home, work or ordinary, move to another place, delete one or all) and of the recent
// stops (clear them).
//
// The lists are the stop lists' (StopList_*): 0 recents, 1 favourites, 2 and 3 their over-the-air
// forms, chosen by the wizard manager's over-the-air flag; the editing always works on the favourites
// (list 1). Every change there sends event 133, which refreshes every open list. Each confirmation is
// the message box "Are you sure?" with Yes and No, and only Yes goes on.
//
// UI functions, user-interface thread only; a missing dialog, list or button ends a step quietly.
#pragma once

#include <cstdint>

#include "app_windows/settings/UIHandlerRegistry.h"
#include "dqorutil/CWideString.h"

class QorWidget;

constexpr const char16_t* kFavouritesPage = u"favoritedlg";
constexpr const char16_t* kOtaFavouritesPage = u"ota_favoritedlg";
constexpr const char16_t* kManageFavouritesPage = u"settings_favorites";
constexpr const char16_t* kEditFavouritePage = u"settings_favorites_edit";
constexpr const char16_t* kFavouriteOptionsPopup = u"popup_favoriteoptions";
constexpr const char16_t* kRecentStopsPage = u"recentstopsdlg";
constexpr const char16_t* kEditFavouriteWizard = u"Edit_Favorite";

// The answer of the message box that lets a change go on.
constexpr int32_t kMessageBoxYes = 6;
// The message box's Yes and No buttons.
constexpr uint32_t kMessageBoxYesNo = 4;

int32_t OnShowFavorites(QorWidget* source, QorWidget* dialog);
int32_t OnShowOTAFavorites(QorWidget* source, QorWidget* dialog);
int32_t LoadFavoritesPage(QorWidget* source, QorWidget* dialog);
int32_t ToggleFavoritesButtons(QorWidget* source, QorWidget* dialog);
int32_t ChooseFavorite(QorWidget* source, QorWidget* dialog);
int32_t ChooseRecent(QorWidget* source, QorWidget* dialog);
int32_t AddingNewFavorite(QorWidget* source, QorWidget* dialog);
int32_t DeleteSelectedFavorite(QorWidget* source, QorWidget* dialog);
int32_t DeleteSelectedOTAFavorite(QorWidget* source, QorWidget* dialog);
int32_t DeleteAllFavorites(QorWidget* source, QorWidget* dialog);
int32_t LoadEditFavoritePage(QorWidget* source, QorWidget* dialog);
int32_t SaveEditFavoritePage(QorWidget* source, QorWidget* dialog);
int32_t StartEditFavoriteWiz(QorWidget* source, QorWidget* dialog);
int32_t EditFavoriteFinish(QorWidget* source, QorWidget* dialog);
int32_t LoadRecentStopsPage(QorWidget* source, QorWidget* dialog);
int32_t LoadOTARecentStopsPage(QorWidget* source, QorWidget* dialog);
int32_t DeleteAllRecentStops(QorWidget* source, QorWidget* dialog);

// The steps the handlers share.
void UpdateFavoritesHeader(QorWidget* dialog);
void UpdateFavoriteEditButtons(bool selected);
void DeleteSelectedStop(const char16_t* dialogName, int32_t list);
void UpdateRecentStopsButtons(QorWidget* dialog);

// The typed name as the favourite's Name holds it: at most units - 1 UTF-16 units and the terminator,
// never ending on the first half of a surrogate pair.
void CopyFavouriteName(const CWideString& typed, char16_t* name, int32_t units);

// Asks the question; true only for Yes. Tests script the answer (null: the program's message box).
using FavouriteQuestion = int32_t (*)(const char16_t* text, const char* title);
void SetFavouriteQuestion(FavouriteQuestion ask);

const UIFunctionEntry* FavoriteScreenFunctions(uint32_t* count);
// Hands the functions to the handler registry and gives the data-source manager the lists of declared
// rows ("static", when nobody gave it before); before the user interface starts.
void RegisterFavoriteScreens();
