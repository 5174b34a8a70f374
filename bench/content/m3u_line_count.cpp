// Reference for the M3U benchmark: read the whole file into memory and count its lines.
#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    FILE *f = std::fopen(argv[1], "rb");
    if (!f)
        return 1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    std::vector<char> data(size_t(size > 0 ? size : 0));
    const size_t got = std::fread(data.data(), 1, data.size(), f);
    std::fclose(f);
    long lines = 0;
    const char *p = data.data();
    const char *end = p + got;
    while ((p = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)))) != nullptr) {
        ++lines;
        ++p;
    }
    std::printf("%ld\n", lines);
    return 0;
}
