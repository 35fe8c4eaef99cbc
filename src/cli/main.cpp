// sortivo-cli: tidies a folder from the command line.
#include <string>
#include <vector>

#include "cli/Console.h"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return svo::cli::RunConsole(arguments);
}
