#pragma once
// Starting the game: the Java command line (java_command.hpp), the running game
// with its output readers, watcher and stop control (game_process.hpp), the
// companion mod's deployment (companion.hpp) and the launch job that strings them
// together (launch_job.hpp).

#include "game/launch/companion.hpp"
#include "game/launch/game_process.hpp"
#include "game/launch/java_command.hpp"
#include "game/launch/launch_job.hpp"
