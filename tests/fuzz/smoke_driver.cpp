// Smoke driver for fuzz targets: replays every file of the corpus folder given as the first
// argument, then feeds a bounded number of deterministic mutations of those inputs. A crash or a
// sanitizer report fails the test; the long coverage-guided run uses libFuzzer instead.
#include <QByteArray>
#include <QDir>
#include <QFile>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    std::vector<QByteArray> seeds;
    if (argc > 1) {
        QDir dir(QString::fromLocal8Bit(argv[1]));
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                seeds.push_back(f.readAll());
        }
    }
    seeds.push_back(QByteArray());
    for (const QByteArray &s : seeds)
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(s.constData()), size_t(s.size()));

    std::mt19937 rng(12345);
    const int iterations = 20000;
    for (int i = 0; i < iterations; ++i) {
        QByteArray input = seeds[rng() % seeds.size()];
        const int edits = 1 + int(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const int op = int(rng() % 4);
            const int pos = input.isEmpty() ? 0 : int(rng() % input.size());
            if (op == 0 && !input.isEmpty())
                input[pos] = char(rng());
            else if (op == 1)
                input.insert(pos, char(rng()));
            else if (op == 2 && !input.isEmpty())
                input.remove(pos, 1 + int(rng() % 16));
            else if (!input.isEmpty())
                input.truncate(pos);
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
    }
    std::printf("fuzz smoke: %zu seeds, %d mutated inputs\n", seeds.size(), iterations);
    return 0;
}
