// A library for the resident-pages test, loaded by it at run time: read-only
// data worth many pages, and a table of functions that the loader fills in
// as the library loads (relocated data, read-only once loaded).
#include <cstddef>

namespace {

constexpr std::size_t kWords = 128 * 1024;  // 512 KiB

struct Words {
    unsigned v[kWords];
};

constexpr Words makeWords() {
    Words w{};
    for (std::size_t i = 0; i < kWords; ++i) w.v[i] = unsigned(i) * 2654435761u;
    return w;
}

constexpr Words kWordsTable = makeWords();

int twice(int x) { return 2 * x; }
int thrice(int x) { return 3 * x; }

}  // namespace

extern "C" {

// Every `stride`-th word of the table, summed: reads the pages it lands on.
__attribute__((visibility("default"))) unsigned fixture_sum(std::size_t stride) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < kWords; i += stride) sum += kWordsTable.v[i];
    return sum;
}

// The sum the table's words give, worked out without it.
__attribute__((visibility("default"))) unsigned fixture_expected_sum(std::size_t stride) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < kWords; i += stride) sum += unsigned(i) * 2654435761u;
    return sum;
}

// A const object has internal linkage unless it is declared extern.
__attribute__((visibility("default"))) extern int (*const fixture_operations[2])(int);
int (*const fixture_operations[2])(int) = {twice, thrice};
}
