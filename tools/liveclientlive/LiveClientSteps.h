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
// Every step waits for the log-in first and ends the run when it is refused. Exit status 0 on
// success, 1 on failure, 2 on bad usage.
#pragma once

int LiveClientMain(int argc, char** argv);
