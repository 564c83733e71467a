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
// Friend steps run the navigator's live side: the hub's friends engine and a live messaging controller
// draining on a tick of --tick-ms (default 1000); --set names the map the on-map test reads and --ui the
// UI declarations folder (content/ui) the status texts and icons come from.
// Every step waits for the log-in first and ends the run when it is refused. Exit status 0 on
// success, 1 on failure, 2 on bad usage.
#pragma once

int LiveClientMain(int argc, char** argv);
