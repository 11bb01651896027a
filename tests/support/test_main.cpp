// main() of a grouped test executable (tests/support/test_main.h).
#include "tests/support/test_main.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace testmain {
namespace {

std::map<std::string, Main>& programs() {
    static std::map<std::string, Main> list;
    return list;
}

std::string& current() {
    static std::string name;
    return name;
}

}  // namespace

bool add(const char* name, Main main) {
    if (!programs().emplace(name, main).second) {
        std::fprintf(stderr, "test_main: two test programs are named %s\n", name);
        std::abort();
    }
    return true;
}

const char* currentName() { return current().c_str(); }

}  // namespace testmain

int main(int argc, char** argv) {
    const auto& programs = testmain::programs();
    const auto found = argc > 1 ? programs.find(argv[1]) : programs.end();
    if (found == programs.end()) {
        if (argc > 1) std::fprintf(stderr, "%s: no test named %s\n", argv[0], argv[1]);
        std::fprintf(stderr, "usage: %s <test> [QtTest options]\ntests here:\n", argv[0]);
        for (const auto& entry : programs) std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }
    testmain::current() = found->first;
    // The program sees the executable's name and then its own arguments.
    std::vector<char*> args{argv[0]};
    args.insert(args.end(), argv + 2, argv + argc);
    args.push_back(nullptr);
    return found->second(int(args.size()) - 1, args.data());
}
