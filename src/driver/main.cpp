// Entry point of the lurmo executable.
#include <string>
#include <vector>

#include "driver/driver.hpp"

int main(int argc, char** argv) { return Main::entry(std::vector<std::string>(argv, argv + argc)); }
