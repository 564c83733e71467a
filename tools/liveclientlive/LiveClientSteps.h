// liveclient --live <host:port> --account <name> --password-file <file> [--settings <folder>] <step>
//            | --script <file>
// The navigator's Live module against a live server: the account is stored in the settings folder's
// user layer (enciphered, as the navigator keeps it) with ConnectionInfo0 naming the server and
// Messenger\EnabledServices 1, so a navigator given that folder uses the same server. The messenger
// starts and one step runs, or each line of the script ("wait <seconds>" between steps):
//   login                    "live account <id>", or "refused <code>"
//   addresses "<house> <street>" "<city>" [--state <s>] [--zip <z>]
//                            "match <i> <lat>,<lon> <address> | <city> | <postcode>" per match, or
//                            "matches 0", "no response", "too many"
//   pois <category>... --near <lat,lon> [--miles <m>] [--name <text>] [--held <n>]
//                            "poi <i> <lat>,<lon> <name> | <address> | <phone>" per place, then
//                            "pois <n> of <total>"
//   login --stay <s>         logs in and keeps the link up s seconds
//   friends                  asks the friend list: "change <code>" as the friends engine applies answers,
//                            then "own <id>" and per friend by id "friend <id> <name> "<alias>"
//                            "<status>" <icon> map <0|1>"
//   states                   asks the friends' states; the table as above
//   options <id> <blocked> <alert>, alias <id> "<text>", visibility <0|1>
//                            a request about one friend (or the own visibility); the table after its
//                            change code ("visibility <shown>" first for the last)
//   status [--for <s>]       "live <state> "<long text>" "<short text>"" after each live-state event (77,
//                            152) and each change, for s seconds (state: off, connecting, live, refused,
//                            no connection); it needs no log-in, and a script of status steps alone
//                            leaves a refusal to the controller
//   panic                    the current fix as Panic: "panic <result>"
//   friendsmap <out.png> --set <data set> [--size WxH] [--zoom 1-12, default 12] [--tilt]
//                            once the list and the states are in, the main map over the set centred on
//                            the friends on the map, with the friends layer: "group <i> <members>
//                            "<label>" <x>,<y>" per group
//   route, traffic           a route with its picture, traffic along a route (LiveClientRoute.h)
// Friend steps run the navigator's live side: the hub's friends engine and a live messaging controller
// that hears the messenger's events (it asks the friend list when the link goes live) and ticks every
// --tick-ms (default 1000): countdowns, position reports, the drain; --fix <lat,lon> feeds the GPS store
// that fix each tick; --set names the map the on-map test reads and --ui the UI declarations folder
// (content/ui) the status texts and icons come from.
// Every step waits for the log-in first and ends the run when it is refused. Exit status 0 on
// success, 1 on failure, 2 on bad usage.
#pragma once

int LiveClientMain(int argc, char** argv);
