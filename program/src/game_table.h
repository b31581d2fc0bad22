// Zyrander's game table: what the runtime knows of the game it runs.
#pragma once

#include "loader/game_table.h"

namespace game {

const loader::GameTable& game_table();

}  // namespace game
