// Entry point of the lurmo executable.
#include <string>
#include <vector>

#include "driver/driver.hpp"

int main(int argc, char** argv) {
  const int status = Main::entry(std::vector<std::string>(argv, argv + argc));
  Main::keep_game_at_exit();
  return status;
}
