// argv_echo OUTPUT EXITCODE ARGS...: writes each of ARGS as its length, a blank and its bytes,
// one per line, into OUTPUT and ends with EXITCODE.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3)
        return 99;
    FILE* out = std::fopen(argv[1], "wb");
    if (!out)
        return 98;
    for (int i = 3; i < argc; ++i)
        std::fprintf(out, "%zu %s\n", std::strlen(argv[i]), argv[i]);
    std::fclose(out);
    return std::atoi(argv[2]);
}
