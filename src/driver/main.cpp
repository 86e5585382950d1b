// Entry point of the lurmo executable.
#include <string>
#include <vector>

#include "core/arch.hpp"
#include "driver/driver.hpp"

// Copies of the program are known by the marker in their file: it must be
// in the executable itself, also where the libraries are shared ones.
const char* volatile lurmo_copy_marker = Arch::copy_marker;

int main(int argc, char** argv) {
  const int status = Main::entry(std::vector<std::string>(argv, argv + argc));
  Main::keep_game_at_exit();
  return status;
}
