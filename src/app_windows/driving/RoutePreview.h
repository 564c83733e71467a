// What a chosen destination means: the wizard's stop filed in the stop lists, put into the trip (appended,
// as the next stop, or as the only destination after the vehicle), the trip saved, the traffic alerts
// and driving warnings reset for the new route, then the route preview or guidance; at the end the
// departure status for the user's social network.
//
// User-interface thread only.
#pragma once

// The destination screens' add and finish handlers: keepOutOfFavourites for Home and Work (their own
// lists), insertAsNext for "InsertWizMgrStopIntoTrip" and the fuel-price finish.
void GoToWizardStop(bool keepOutOfFavourites, bool insertAsNext);
// "driving to <destination> with an ETA of <time>." when "AutoPostFacebookStatus" is set.
void PostDepartureStatus();

// Guidance's start is the route calculation screens': they install it here (null: nothing starts).
using StartGuidanceEntry = void (*)();
void SetStartGuidanceEntry(StartGuidanceEntry entry);
