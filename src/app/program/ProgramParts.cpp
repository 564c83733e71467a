// The navigator's registrations, in the order its start made them.
#include "app/program/ProgramParts.h"

#include "app/AppContactsAndPhotos.h"
#include "app/AppPoiSearchSession.h"
#include "app/DataSourceMgr.h"
#include "app/QorAppContainer.h"
#include "app/UIHandlers.h"
#include "app/WinMain.h"
#include "app_widgets/AppWidgets.h"
#include "app_windows/destinations/DataSourceFactory.h"
#include "app_windows/destinations/DestinationLaunchers.h"
#include "app_windows/destinations/PoiWizard.h"
#include "app_windows/destinations/PoiAlertDialog.h"
#include "app_windows/destinations/PoiManage.h"
#include "app_windows/driving/DrivingScreen.h"
#include "app_windows/settings/UIHandlerRegistry.h"
#include "app_windows/settings/VoiceDataSource.h"
#include "qorapp/WebStoreClient.h"
#include "qorapp/qorlocalsearch/LocalSearchClient.h"
#include "qorapp/qorfuelprices/FuelPricesClient.h"
#include "qorapp/qorweather/WeatherClient.h"
#include "qorapp/qorlivemain/LiveMessaging.h"
#include "qorapp/qorotadata/OTAData.h"
#include "qorapp/qorroadside/RoadsideClubs.h"
#include "speech/SoundPlayers.h"

void RegisterProgramParts() {
    // The speech module makes its players at its first use: without these it has only the silent one.
    UseSpeechPlayers();
    RegisterDrivingScreen();
    RegisterAppWidgets();
    // The messenger, started by the start-up services, serves SDK clients through the controller.
    RegisterLiveMessaging();
    RegisterStoreClient();
    RegisterLocalSearchClient();
    RegisterWeatherClient();
    RegisterFuelPricesClient();
    RegisterOTAData();
    RegisterRoadsideClubs();
    SetProgramApplication(&QorAppContainer::Instance());
    // The screens' names come with the handler registry; the shell binds only its own without it.
    SetUIHandlerBinder(&BindUIHandlers);
    // Every list source name of the documents, before the first list asks for one.
    RegisterSettingsDataSources(GetDataSourceMgr());
    RegisterListDataSources(GetDataSourceMgr());
    // The search sessions the destination screens and their lists work on, made by the hub on first
    // use, and the destination screens' functions: the address wizard's and launchers', the POI search's.
    RegisterDestinationScreens();
    RegisterPoiScreens();
    RegisterPoiManageScreens();
    RegisterPoiAlertScreens();
    // The contacts and the geotagged photos as destinations, read when their screens first ask.
    RegisterContactsAndPhotos();
}
