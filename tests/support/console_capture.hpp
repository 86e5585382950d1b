// Collects what the program prints on the console (Console's sink), in the
// shape of a start call and a call that ends the capture and hands over
// the text. Standard output and error are captured separately.
#pragma once

#include <string>

namespace Fixture {

void capture_stdout();
std::string captured_stdout();
void capture_stderr();
std::string captured_stderr();

}  // namespace Fixture
